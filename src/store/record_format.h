// The record file's on-disk format.
//
// The file is a sequence of lines of one fixed length. With N fields of
// widths w[0..N-1] and W = w[0] + ... + w[N-1] (the record width):
//
//   line i  = W bytes of field slots, then CR LF       (W + 2 bytes on disk)
//   offset  = i * (W + 2); nothing stands between or after the lines
//   slot k  = w[k] bytes at w[0] + ... + w[k-1]: the field's text, the field
//             end mark 0x01, then spaces to the slot's end (no spaces when
//             text and mark fill it; a slot without the mark is read whole)
//
// Field texts never hold CR, LF or 0x01; a line break inside a field is the
// line break mark 0x02. Slot 0 is the entry's name, slot N-2 its time stamp,
// slot N-1 its own password.
//
// Line 0 is the header line, never an entry. It starts with the deleted-line
// counter: up to kCounterMaxDigits decimal digits and one 0x01, so that the
// mark lies within the first kCounterBytes bytes. Only these bytes are ever
// rewritten; the rest of the header line stays as it was at creation.
//
// A line whose first byte is 0x01 (the deleted mark, written over the first
// byte of the name) is deleted; it stays until a compaction removes it. An
// entry with an empty name therefore reads as deleted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace webdir {

inline constexpr char kFieldEndMark = '\x01';
inline constexpr char kDeletedMark = '\x01';
inline constexpr char kLineEnd[] = "\r\n";
inline constexpr int kLineEndSize = 2;
inline constexpr int kCounterMaxDigits = 7;
inline constexpr int kCounterBytes = kCounterMaxDigits + 1;
inline constexpr int kCounterMax = 9'999'999;

// Reads of many lines go through buffers of this size.
inline constexpr size_t kScanBlockBytes = size_t{1} << 18;

}  // namespace webdir
