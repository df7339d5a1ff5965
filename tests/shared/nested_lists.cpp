/*
 * Builds deeply nested property lists for tests using loops only. The XML form opens `count`
 * arrays, puts `inside` in the innermost, then closes them all. The binary form lays out one array
 * object per level. Each object refers to the next by a four-byte reference, and the standard
 * binary trailer follows.
 */
#include "tests/shared/nested_lists.h"

#include <cstdint>

namespace lensbrook::testing {

std::string arrays(std::size_t count, const std::string& inside) {
  std::string xml;
  for (std::size_t i = 0; i < count; ++i) xml += "<array>";
  xml += inside;
  for (std::size_t i = 0; i < count; ++i) xml += "</array>";
  return xml;
}

std::string nestedXml(std::size_t count, const std::string& inside) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + arrays(count, inside) + "</plist>";
}

namespace {

std::string bigEndian(std::uint64_t value, int bytes) {
  std::string out;
  // Writes the low `bytes` bytes of value, most significant first; value 0x0102 with bytes 4 gives
  // 00 00 01 02.
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
  return out;
}

}  // namespace

std::string nestedBinary(std::size_t count, std::size_t times, bool loop) {
  std::string out = "bplist00", offsets;
  for (std::size_t i = 0; i < count; ++i) {
    // Records where object i starts; after the eight-byte header, object 0 is at offset 8.
    offsets += bigEndian(out.size(), 4);
    // The last object is an empty array unless `loop`, when (i + 1) % count makes it refer back to
    // object 0.
    const std::size_t held = i + 1 < count || loop ? times : 0;
    // The array marker byte carries the number of references in its low four bits.
    out += static_cast<char>(0xA0 | held);
    for (std::size_t n = 0; n < held; ++n) out += bigEndian((i + 1) % count, 4);
  }
  const std::size_t table = out.size();
  // The trailer holds six unused bytes, four-byte offsets and references, `count` objects, top
  // object 0, then where the offset table starts.
  return out + offsets + std::string(6, '\0') + "\x04\x04" + bigEndian(count, 8) + bigEndian(0, 8) +
         bigEndian(table, 8);
}

}  // namespace lensbrook::testing
