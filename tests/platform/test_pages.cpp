// Bringing a block's pages into memory ahead of its writes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform.h"

namespace {

// Whether each page of [base, base + pages * page) is in memory, as the kernel reports it.
std::vector<bool> Resident(uint8_t *base, size_t pages, size_t page) {
  std::vector<unsigned char> v(pages);
  if (mincore(base, pages * page, v.data()) != 0) return {};
  std::vector<bool> r;
  for (unsigned char c : v) r.push_back((c & 1) != 0);
  return r;
}

}  // namespace

TEST(PrefaultPages, LeavesTheBytesAsTheyAre) {
  std::vector<uint8_t> block(3 * 1024 * 1024 + 123);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> before = block;
  const struct {
    size_t from, size;
  } ranges[] = {{0, block.size()}, {1, block.size() - 2}, {5000, 10}, {4093, 9000}, {0, 0}};
  for (const auto &r : ranges) corvane::PrefaultPages(block.data() + r.from, r.size);
  EXPECT_EQ(block, before);
}

// Only the whole pages within the range are brought in: a page the range shares with other bytes is left
// to its first write, as any page outside the range.
TEST(PrefaultPages, BringsInTheWholePagesWithinTheRange) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  constexpr size_t kPages = 16;
  auto *base = static_cast<uint8_t *>(mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  if (madvise(base, page, 23 /* populate for writing */) != 0 && errno == EINVAL) {
    munmap(base, kPages * page);
    GTEST_SKIP() << "the kernel cannot bring pages in ahead of their writes";
  }
  madvise(base, kPages * page, MADV_DONTNEED);  // back to no page in memory
  const std::vector<bool> none = Resident(base, kPages, page);
  ASSERT_EQ(none, std::vector<bool>(kPages, false));

  corvane::PrefaultPages(base + page + 100, 10 * page);  // whole pages 2 to 10
  std::vector<bool> expected(kPages, false);
  for (size_t p = 2; p <= 10; ++p) expected[p] = true;
  EXPECT_EQ(Resident(base, kPages, page), expected);
  for (size_t i = 0; i < kPages * page; ++i) ASSERT_EQ(base[i], 0) << i;

  // A range whose first and last pages are in memory is taken for a block used before: left as it is.
  madvise(base, kPages * page, MADV_DONTNEED);
  base[2 * page] = 1;
  base[10 * page] = 1;
  corvane::PrefaultPages(base + 2 * page, 9 * page);
  std::vector<bool> touched(kPages, false);
  touched[2] = touched[10] = true;
  EXPECT_EQ(Resident(base, kPages, page), touched);
  munmap(base, kPages * page);
}

// A new block is brought in only from a size where the page lookups cost nothing beside filling it.
TEST(PrefaultPages, NewBlocksOnlyWhenLarge) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t large = (size_t{256} << 10) / page;
  for (const size_t pages : {size_t{16}, large - 1, large}) {
    SCOPED_TRACE(pages);
    auto *base = static_cast<uint8_t *>(mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    if (madvise(base, page, 23 /* populate for writing */) != 0 && errno == EINVAL) {
      munmap(base, pages * page);
      GTEST_SKIP() << "the kernel cannot bring pages in ahead of their writes";
    }
    madvise(base, pages * page, MADV_DONTNEED);
    corvane::PrefaultNewBlock(base, pages * page);
    EXPECT_EQ(Resident(base, pages, page), std::vector<bool>(pages, pages == large));
    munmap(base, pages * page);
  }
}
