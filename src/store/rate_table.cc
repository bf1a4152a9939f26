/*
 * Limits write rates by keeping the counts in one byte string that is also the file's content.
 * ClientNetwork turns an address into a short key, which Charge hashes under the salt held in
 * those bytes to find a slot. Charge then clears the counters that have aged out, and either adds
 * one write or works out the wait. ChargeRate wraps this in a read before and a write after, so
 * the caller's lock must span the whole call.
 */
#include "store/rate_table.h"

#include <arpa/inet.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace webdir {
namespace {

constexpr char kMagic[8] = {'w', 'd', 'r', 'a', 't', 'e', '1', '\n'};
constexpr size_t kWindowAt = 8;
constexpr size_t kSaltAt = 16;
constexpr size_t kProbes = 8;
static_assert(RateTable::kHeaderSize == kSaltAt + crypto_shorthash_KEYBYTES);

// The numbers in the table, in the machine's byte order: the file never
// leaves the machine that wrote it.
template <typename T>
T Load(const std::string& bytes, size_t at) {
  // Copied rather than cast, since slots are 36 bytes apart and so not aligned for 8-byte tags:
  // slot 1 starts at byte 68.
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}
template <typename T>
void Store(std::string& bytes, size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

size_t SlotAt(size_t slot) { return RateTable::kHeaderSize + slot * RateTable::kSlotSize; }
// Sub-bucket numbers count from the epoch and the 12 counters form a ring: sub-bucket 25 uses
// counter 1, at byte 14 of the slot, after the 8-byte tag and the 4-byte sub-bucket.
size_t CounterAt(size_t slot, uint32_t bucket) {
  return SlotAt(slot) + 12 + 2 * (bucket % RateTable::kBuckets);
}

}  // namespace

std::string ClientNetwork(const char* remoteAddress) {
  if (remoteAddress == nullptr) return "none";
  unsigned char address[16];
  if (inet_pton(AF_INET, remoteAddress, address) == 1) {
    return "4:" + std::string(reinterpret_cast<const char*>(address), 3);
  }
  if (inet_pton(AF_INET6, remoteAddress, address) == 1) {
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address, kMapped, sizeof kMapped) == 0) {
      return "4:" + std::string(reinterpret_cast<const char*>(address + 12), 3);
    }
    return "6:" + std::string(reinterpret_cast<const char*>(address), 8);
  }
  return "none";
}

RateTable::RateTable(std::string bytes, int windowSeconds)
    : bytes_(std::move(bytes)), bucketSeconds_(std::max(1, windowSeconds) / long{kBuckets}) {
  // Charge divides by this, and a window under 12 seconds would give 0; an hour gives 300.
  if (bucketSeconds_ < 1) bucketSeconds_ = 1;
  // The size is tested first, so the magic and window are read only from bytes that exist.
  const bool ours = bytes_.size() == kFileSize &&
                    std::memcmp(bytes_.data(), kMagic, sizeof kMagic) == 0 &&
                    Load<uint32_t>(bytes_, kWindowAt) == static_cast<uint32_t>(windowSeconds);
  if (ours) return;
  bytes_.assign(kFileSize, '\0');
  std::memcpy(bytes_.data(), kMagic, sizeof kMagic);
  Store<uint32_t>(bytes_, kWindowAt, static_cast<uint32_t>(windowSeconds));
  if (sodium_init() < 0) return;  // an all-zero salt still counts, only less hidden
  randombytes_buf(bytes_.data() + kSaltAt, crypto_shorthash_KEYBYTES);
}

RateCharge RateTable::Charge(std::string_view network, std::time_t now, int limit) {
  uint64_t tag = 0;
  crypto_shorthash(reinterpret_cast<unsigned char*>(&tag),
                   reinterpret_cast<const unsigned char*>(network.data()), network.size(),
                   reinterpret_cast<const unsigned char*>(bytes_.data() + kSaltAt));
  if (tag == 0) tag = 1;  // 0 marks a slot never used
  const auto bucket = static_cast<uint32_t>(std::max<std::time_t>(now, 0) / bucketSeconds_);
  // A slot last counted in sub-bucket 100 is live through 111 and free from 112.
  const auto live = [&](size_t slot) {
    return Load<uint64_t>(bytes_, SlotAt(slot)) != 0 &&
           bucket < Load<uint32_t>(bytes_, SlotAt(slot) + 8) + kBuckets;
  };

  const size_t home = tag % kSlots;
  size_t chosen = home;
  bool found = false;
  size_t free = kSlots;
  // A free slot does not end the search: the network's own slot may stand further on, and taking
  // the free one would start a second count.
  for (size_t k = 0; k < kProbes && !found; ++k) {
    const size_t slot = (home + k) % kSlots;
    if (Load<uint64_t>(bytes_, SlotAt(slot)) == tag) {
      chosen = slot;
      found = true;
    } else if (free == kSlots && !live(slot)) {
      free = slot;
    }
  }
  if (!found && free != kSlots) {
    chosen = free;
    std::memset(bytes_.data() + SlotAt(chosen), 0, kSlotSize);
    Store<uint64_t>(bytes_, SlotAt(chosen), tag);
    Store<uint32_t>(bytes_, SlotAt(chosen) + 8, bucket);
  }

  // Counters of sub-buckets that left the window since the slot's last
  // count are cleared; a clock set back counts in the latest sub-bucket.
  const uint32_t latest = Load<uint32_t>(bytes_, SlotAt(chosen) + 8);
  uint32_t current = std::max(bucket, latest);
  // After a gap of 12 or more sub-buckets every counter is stale. In a shorter one, from 100 to
  // 103, only 101 to 103 are cleared, whose counters still held 89 to 91.
  if (current >= latest + kBuckets) {
    std::memset(bytes_.data() + SlotAt(chosen) + 12, 0, 2 * kBuckets);
  } else {
    for (uint32_t b = latest + 1; b <= current; ++b)
      Store<uint16_t>(bytes_, CounterAt(chosen, b), 0);
  }
  Store<uint32_t>(bytes_, SlotAt(chosen) + 8, current);

  long count = 0;
  for (uint32_t b = 0; b < kBuckets; ++b) count += Load<uint16_t>(bytes_, CounterAt(chosen, b));
  if (count < limit) {
    const size_t at = CounterAt(chosen, current);
    const uint16_t held = Load<uint16_t>(bytes_, at);
    // A full counter stays at 65535, as wrapping to 0 would forget its writes.
    if (held < UINT16_MAX) Store<uint16_t>(bytes_, at, static_cast<uint16_t>(held + 1));
    return {};
  }
  // Over the limit: the oldest sub-buckets leave the window one by one,
  // each at the end of the window that starts with it.
  long left = count;
  constexpr auto kWindowBuckets = static_cast<uint32_t>(kBuckets);
  // Near the epoch the subtraction would wrap, as the numbers are unsigned.
  const uint32_t oldest = current + 1 >= kWindowBuckets ? current + 1 - kWindowBuckets : 0;
  for (uint32_t b = oldest; b <= current; ++b) {
    left -= Load<uint16_t>(bytes_, CounterAt(chosen, b));
    if (left < limit) {
      // With limit 10, 300-second sub-buckets and 10 writes, 4 of them in sub-bucket 100, 6 remain
      // once it leaves at (100 + 12) * 300 = 33600; at 33400 the wait is 200 seconds.
      const long leaves = (static_cast<long>(b) + static_cast<long>(kBuckets)) * bucketSeconds_;
      return {false, std::max(1L, leaves - static_cast<long>(now))};
    }
  }
  // Reached when the limit is zero or less, since `left` does not fall below 0.
  return {false, bucketSeconds_ * static_cast<long>(kBuckets)};
}

RateCharge ChargeRate(const SiblingFiles& siblings, std::string_view network, std::time_t now,
                      int limit, int windowSeconds, Status* failure) {
  std::string bytes;
  if (Status read = siblings.Read(kRateSuffix, &bytes); !read.ok()) {
    *failure = read;
    return {};
  }
  RateTable table(std::move(bytes), windowSeconds);
  const RateCharge charge = table.Charge(network, now, limit);
  // A refusal adds no count, so nothing is written; the next run repeats the clearing from the
  // stored sub-bucket.
  if (charge.allowed) {
    if (Status written = siblings.Write(kRateSuffix, table.Bytes()); !written.ok()) {
      *failure = written;
    }
  }
  return charge;
}

}  // namespace webdir
