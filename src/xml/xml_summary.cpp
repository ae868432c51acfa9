// The content summary's listings and the index of its entries.
#include "xml_summary.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine.h"

namespace corvane {

std::string_view IdcListings::Idc(size_t i, std::array<char, 10> &digits) const {
  const int32_t key = items_[i].key;
  if (key < 0) return Text(key);
  const char *end = std::to_chars(digits.data(), digits.data() + digits.size(), key).ptr;
  return {digits.data(), static_cast<size_t>(end - digits.data())};
}

int32_t IdcListings::Number(size_t i) const {
  const int32_t key = items_[i].key;
  return key >= 0 ? key : IdcNumber(Text(key));
}

namespace {

constexpr uint32_t kLong = 0xFF;  // a size: the key is an entry, compared by text

// A key's value in 64 bits with its size, where that holds it whole: an IDC of up to eight bytes (read in two
// loads that may overlap, or three bytes of a shorter one: together they hold every byte once its size is
// known) or a number (size 9). A longer IDC gives false.
bool Packed(std::string_view text, uint64_t &value, uint32_t &size) {
  const char *p = text.data();
  const size_t n = text.size();
  size = static_cast<uint32_t>(n);
  value = 0;
  if (n > 8) return false;
  if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    value = uint64_t{first} << 32 | last;
  } else if (n > 0) {
    value = uint64_t{static_cast<uint8_t>(p[0])} << 16 | uint64_t{static_cast<uint8_t>(p[n / 2])} << 8 |
            static_cast<uint8_t>(p[n - 1]);
  }
  return true;
}
bool Packed(int32_t number, uint64_t &value, uint32_t &size) {
  value = static_cast<uint32_t>(number);
  size = 9;
  return true;
}

// A hash of 64 bits folded into another by a 128-bit multiply.
uint64_t Fold(uint64_t hash, uint64_t word) {
  const unsigned __int128 product =
      static_cast<unsigned __int128>(hash ^ word ^ 0xA0761D6478BD642Full) * 0xE7037ED1A0B428DBull;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// A key's hash: its packed value, or a longer IDC's text in loads that may overlap, with its tag.
uint64_t Hash(uint64_t key, uint32_t tag, std::string_view longText) {
  uint64_t hash = key;
  for (size_t at = 0; at < longText.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, longText.data() + std::min(at, longText.size() - 8), 8);
    hash = Fold(hash, word);
  }
  return Fold(hash, tag);
}

}  // namespace

// A key as the hashed table holds it: its value where Packed holds it (else 0, and the longer IDC's text), its
// tag and its hash.
struct EntriesByIdc::Key {
  template <class Value>
  Key(int slot, const Value &v) {
    uint32_t size;
    packed = Packed(v, value, size);
    tag = (static_cast<uint32_t>(slot) + 1) << 8 | (packed ? size : kLong);
    if constexpr (std::is_same_v<Value, std::string_view>) longText = packed ? std::string_view() : v;
    hash = Hash(value, tag, longText);
  }
  uint64_t value;
  uint32_t tag;
  bool packed;
  std::string_view longText;
  uint64_t hash;
};

EntriesByIdc::EntriesByIdc(const IdcListings &entries, std::vector<uint8_t> &used, Storage &storage, bool byNumber,
                           size_t from)
    : entries_(entries), used_(used), s_(storage) {
  if (s_.next.size() < entries.size()) s_.next.resize(entries.size());  // each written before it is read
  size_t hashed = entries.size() - from;  // at first
  s_.numbers.clear();
  if (!byNumber && entries.decimals > 0 &&
      int64_t{entries.high} - entries.low + 1 <= 2 * static_cast<int64_t>(entries.decimals) + 64) {
    low_ = entries.low;
    s_.numbers.assign(static_cast<size_t>(entries.high - entries.low + 1), Chain{kNone, -1});
    hashed -= std::min(hashed, entries.decimals);
  }
  Size(std::bit_ceil(hashed + hashed / 2 + 8));
  for (size_t i = entries.size(); i-- > from;) {  // the last entry first, so that each chain runs in order
    const IdcListings::Item &e = entries[i];
    if (used[i] || e.slot < 0) continue;  // an entry of no type pairs with no record
    uint32_t *first;
    if (byNumber) {
      first = &Claim(Key(e.slot, entries.Number(i)), static_cast<uint32_t>(i));
    } else if (e.key < 0) {
      first = &Claim(Key(e.slot, entries.Text(e.key)), static_cast<uint32_t>(i));
    } else {
      first = InNumbers(e.slot, e.key, true);
      if (!first) first = &Claim(Key(e.slot, e.key), static_cast<uint32_t>(i));
    }
    s_.next[i] = *first;
    *first = static_cast<uint32_t>(i) | (*first == kNone && i < kOne - 1 ? kOne : 0);
  }
}

uint32_t *EntriesByIdc::Find(int slot, int32_t number) { return count_ == 0 ? nullptr : Look(Key(slot, number)); }
uint32_t *EntriesByIdc::Find(int slot, std::string_view text) { return count_ == 0 ? nullptr : Look(Key(slot, text)); }

uint32_t *EntriesByIdc::Look(const Key &k) {
  const size_t mask = s_.buckets.size() - 1;
  for (size_t b = static_cast<size_t>(k.hash >> shift_);; b = (b + 1) & mask) {
    Bucket &bucket = s_.buckets[b];
    if (bucket.tag == 0) return nullptr;
    if (bucket.tag != k.tag) continue;
    if (k.packed ? bucket.key == k.value : entries_.Text(entries_[bucket.key].key) == k.longText) return &bucket.first;
  }
}

uint32_t &EntriesByIdc::Claim(const Key &k, uint32_t entry) {
  if (uint32_t *first = Look(k)) return *first;
  if ((count_ + 1) * 4 > s_.buckets.size() * 3) Size(s_.buckets.size() * 2);
  Bucket &bucket = Place(k.hash);
  bucket = {k.packed ? k.value : entry, k.tag, kNone};
  ++count_;
  return bucket.first;
}

EntriesByIdc::Bucket &EntriesByIdc::Place(uint64_t hash) {
  const size_t mask = s_.buckets.size() - 1;
  size_t b = static_cast<size_t>(hash >> shift_);
  while (s_.buckets[b].tag != 0) b = (b + 1) & mask;
  return s_.buckets[b];
}

// The hashed table made `buckets` (a power of two) large, its keys placed again.
void EntriesByIdc::Size(size_t buckets) {
  std::vector<Bucket> old;
  if (count_ > 0) old = s_.buckets;
  s_.buckets.assign(buckets, Bucket{0, 0, kNone});
  shift_ = 64 - std::countr_zero(buckets);
  for (const Bucket &bucket : old) {
    if (bucket.tag == 0) continue;
    const bool packed = (bucket.tag & 0xFF) != kLong;
    Place(Hash(packed ? bucket.key : 0, bucket.tag,
               packed ? std::string_view() : entries_.Text(entries_[bucket.key].key))) = bucket;
  }
}

}  // namespace corvane
