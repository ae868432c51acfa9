// The content summary's entries and records as the summary check and the edits pair them: their listings, and
// an index of entries by type and IDC.
#pragma once

#include <algorithm>
#include <cstdint>
#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// Summary entries or records, in order: each one's type slot (TypeSlot) and its IDC as written, held as the
// number it stands for where it is written as a plain decimal ("0", or up to nine digits without a leading
// zero), else as a view of its text. Such a number names one text, so that two IDCs compare without reading
// their texts (which for an entry lie in the summary, away from the records read); and records' IDCs mostly run
// up in document order, whatever the summary's order. Eight bytes an item, so that a large summary's entries
// stay in cache while its records are read.
class IdcListings {
 public:
  struct Item {
    int32_t slot;
    int32_t key;  // the plain decimal, or the complement of the text's place among the texts viewed
  };
  // The plain decimal `text` is written as; -1 where it is none.
  static int32_t PlainDecimal(std::string_view text) {
    if (text.empty() || text.size() > 9 || (text[0] == '0' && text.size() > 1)) return -1;
    int32_t value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return -1;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  void Reserve(size_t n) { items_.reserve(n); }
  // No items, the storage kept.
  void Clear() {
    items_.clear();
    texts_.clear();
    low = INT32_MAX;
    high = -1;
    decimals = 0;
  }
  size_t StorageBytes() const {
    return items_.capacity() * sizeof(Item) + texts_.capacity() * sizeof(std::string_view);
  }
  // An item whose IDC is written `idc`, whose plain decimal is `decimal`; its text, where it is no plain decimal,
  // must live as long as the listings.
  void Add(int slot, int32_t decimal, std::string_view idc) {
    if (decimal >= 0) {
      if (slot >= 0) {
        low = std::min(low, decimal);
        high = std::max(high, decimal);
        ++decimals;
      }
      items_.push_back({slot, decimal});
      return;
    }
    items_.push_back({slot, ~static_cast<int32_t>(texts_.size())});
    texts_.push_back(idc);
  }
  void Add(int slot, std::string_view idc) { Add(slot, PlainDecimal(idc), idc); }
  size_t size() const { return items_.size(); }
  const Item &operator[](size_t i) const { return items_[i]; }
  // Item i's IDC is the one written `idc`, whose plain decimal is `decimal`.
  bool Same(size_t i, int32_t decimal, std::string_view idc) const {
    const int32_t key = items_[i].key;
    return key >= 0 || decimal >= 0 ? key == decimal : Text(key) == idc;
  }
  bool Same(size_t i, const IdcListings &other, size_t j) const {
    const auto [decimal, text] = other.Written(j);
    return Same(i, decimal, text);
  }
  // Item i's IDC in the form Same() and the index take: its plain decimal, or -1 and its text.
  std::pair<int32_t, std::string_view> Written(size_t i) const {
    const int32_t key = items_[i].key;
    return key >= 0 ? std::pair<int32_t, std::string_view>{key, {}} : std::pair<int32_t, std::string_view>{-1, Text(key)};
  }
  // The text of an IDC that is no plain decimal, by its item's key.
  std::string_view Text(int32_t key) const { return texts_[static_cast<size_t>(~key)]; }
  // Item i's IDC as written: its text, or its number's digits in `digits`.
  std::string_view Idc(size_t i, std::array<char, 10> &digits) const;
  // The number item i's IDC stands for (IdcNumber).
  int32_t Number(size_t i) const;
  // The least and greatest plain decimal of the items of a type, and how many such items there are.
  int32_t low = INT32_MAX, high = -1;
  size_t decimals = 0;

 private:
  std::vector<Item> items_;
  std::vector<std::string_view> texts_;
};

// The entries of a listing not `used` (from `from` on), by their type and IDC: Take() gives the first of them,
// in order, whose IDC is the one asked for, as written or, `byNumber`, as the number it stands for (IdcNumber),
// and marks it used. Each key met heads a chain of its entries, each linked to the next; a head whose chain
// holds one entry says so, so that taking it reads nothing more. One index at a time takes entries: a chain
// holds none used.
//
// A key is a type with a number, or with a text (an IDC as written that is no plain decimal). Where the plain
// decimals fill their range at least half, each number's chain of the first type met is kept in a table by
// number, and only the rest in a flat hashed table: records, whose IDCs mostly run up in document order, then
// look their entries up in order whatever the summary's order, where a hashed table is read at random.
class EntriesByIdc {
 public:
  struct Chain {
    uint32_t first;
    int32_t slot;  // -1 for none yet
  };
  struct Bucket {
    uint64_t key;
    uint32_t tag;  // 0 for none; else the slot + 1 and the size
    uint32_t first;
  };
  // What an index fills, which may be kept for the next one.
  struct Storage {
    std::vector<Chain> numbers;   // by number from the least
    std::vector<uint32_t> next;   // each entry's next in its chain (of those in one)
    std::vector<Bucket> buckets;  // the hashed table
    size_t Bytes() const {
      return numbers.capacity() * sizeof(Chain) + next.capacity() * sizeof(uint32_t) +
             buckets.capacity() * sizeof(Bucket);
    }
  };
  EntriesByIdc(const IdcListings &entries, std::vector<uint8_t> &used, Storage &storage, bool byNumber,
               size_t from = 0);
  // The entry taken, -1 where none is left: by the IDC written `idc`, whose plain decimal is `decimal`.
  int32_t Take(int slot, int32_t decimal, std::string_view idc) {
    if (decimal >= 0)
      if (uint32_t *first = InNumbers(slot, decimal, false)) return TakeFrom(first);
    return TakeFrom(decimal >= 0 ? Find(slot, decimal) : Find(slot, idc));
  }
  // By the number an IDC stands for.
  int32_t Take(int slot, int32_t number) { return TakeFrom(Find(slot, number)); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kOne = 0x80000000;  // on a head: its chain holds that entry alone
  // The first entry of a chain, taken; the chain starts after it.
  int32_t TakeFrom(uint32_t *first) {
    if (!first || *first == kNone) return -1;
    const uint32_t i = *first & ~kOne;
    *first = *first & kOne ? kNone : s_.next[i];
    used_[i] = 1;
    return static_cast<int32_t>(i);
  }
  // The chain of a number in the table by number, where it holds the type's: one made for an entry, `make`,
  // where the number has none yet; nullptr where the number is outside the table or its chain is of another
  // type. A chain keeps its type when its entries are taken.
  uint32_t *InNumbers(int slot, int32_t number, bool make) {
    const uint64_t at = static_cast<uint64_t>(int64_t{number} - low_);
    if (at >= s_.numbers.size()) return nullptr;
    Chain &chain = s_.numbers[at];
    if (chain.slot < 0 && make) chain.slot = slot;
    return chain.slot == slot ? &chain.first : nullptr;
  }
  // The key's chain in the hashed table; nullptr where it has none.
  uint32_t *Find(int slot, int32_t number);
  uint32_t *Find(int slot, std::string_view text);
  struct Key;
  uint32_t *Look(const Key &key);
  // The key's chain in the hashed table, made for `entry` where it has none.
  uint32_t &Claim(const Key &key, uint32_t entry);
  Bucket &Place(uint64_t hash);
  void Size(size_t buckets);

  const IdcListings &entries_;
  std::vector<uint8_t> &used_;
  Storage &s_;
  int64_t low_ = 0;
  size_t count_ = 0;  // keys in the hashed table
  int shift_ = 0;
};

// What the summary check fills, kept from read to read (Summary_Check_Storage): the storage of the entries'
// listing, of the marks of those taken, and of the index of those left. A transaction's read taking and
// freeing it would move where the allocator puts the records read after it.
struct SummaryCheckStorage {
  IdcListings listed;
  std::vector<uint8_t> taken;
  EntriesByIdc::Storage index;
  size_t Bytes() const { return listed.StorageBytes() + taken.capacity() + index.Bytes(); }
};

}  // namespace corvane
