// The write counts of the rate limit: how many writes each client network
// made in a sliding window (an hour or a day), kept in ".NAME.rate" beside
// the record file (mode 0600), read and written only through the
// sibling-files door, by runs that hold the record file's exclusive lock.
//
// The file has one size whatever the number of networks: a 32-byte header
// (a magic, the window's length and a random 16-byte salt) and 4096 slots
// of 36 bytes. A slot holds a network's tag (a SipHash under the salt of
// its network, so the file names no address), the sub-bucket it was last
// counted in, and 12 counters, one per twelfth of the window. The window
// is the current sub-bucket and the 11 before it, so a write counts for
// between 11/12 of the window and the whole of it. A network is looked for
// in 8 slots from the one its tag names; a slot whose counts have all left
// the window is free. When none of the 8 is its own or free, the network
// is counted together with the first one: two networks may then share a
// count, which refuses them sooner, never later. A file of another size,
// magic or window starts anew.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "core/status.h"
#include "store/sibling_files.h"

namespace webdir {

// The client network of an address as REMOTE_ADDR gives it: an IPv4
// address's /24, an IPv6 address's /64 (an IPv4-mapped one as IPv4), and
// for no address or one that is not an address, one network of its own.
std::string ClientNetwork(const char* remoteAddress);

// What a charge decided: a write is allowed (and counted), or the network
// is over its limit, and then `retryAfter` says in how many seconds it may
// write again.
struct RateCharge {
  bool allowed = true;
  long retryAfter = 0;
};

class RateTable {
 public:
  static constexpr size_t kHeaderSize = 32;
  static constexpr size_t kSlots = 4096;
  static constexpr size_t kBuckets = 12;
  static constexpr size_t kSlotSize = 8 + 4 + 2 * kBuckets;
  static constexpr size_t kFileSize = kHeaderSize + kSlots * kSlotSize;

  // The table of `bytes` (a file's content) for a window of
  // `windowSeconds`; anything but a table of that window is a new table.
  RateTable(std::string bytes, int windowSeconds);

  // Counts one write of `network` at `now` when it has made fewer than
  // `limit` in the window; otherwise counts nothing.
  RateCharge Charge(std::string_view network, std::time_t now, int limit);

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  long bucketSeconds_;
};

// Reads the table beside the record file, charges `network` and writes the
// table back; the caller holds the record file's exclusive lock. A table
// that cannot be read or written leaves the write allowed, with `*failure`
// set for the webmaster.
RateCharge ChargeRate(const SiblingFiles& siblings, std::string_view network, std::time_t now,
                      int limit, int windowSeconds, Status* failure);

}  // namespace webdir
