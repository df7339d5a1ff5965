/*
 * Writes and parses size-prefixed boxes. Box slices borrow from the bytes they were read from, so
 * those bytes must outlive the result.
 */
#include "sips/iso_boxes.h"

namespace lensbrook::sips {

void put(std::string& out, std::uint64_t value, int size) {
  // Writes the most significant byte first: 0x1234 with size 4 gives 00 00 12 34.
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xff));
}

void putBox(std::string& out, std::string_view type, std::string_view body) {
  std::uint64_t size = 8 + body.size();
  bool large = size > 0xffffffffu;
  // A size field of 1 means a 64-bit size follows. That size counts the 16-byte header, hence the
  // extra 8.
  put(out, large ? 1 : size, 4);
  out += type;
  if (large) put(out, size + 8, 8);
  out += body;
}

std::optional<std::vector<Box>> boxesOf(std::string_view bytes, bool openEnded) {
  std::vector<Box> boxes;
  for (std::size_t at = 0; at < bytes.size();) {
    Reader r(bytes.substr(at));
    std::uint64_t size = r.read(4);
    std::string_view type = r.take(4);
    std::size_t header = 8;
    bool toEnd = size == 0;
    if (toEnd && !openEnded) return std::nullopt;
    if (size == 1) {
      size = r.read(8);
      header = 16;
    } else if (toEnd) {
      size = bytes.size() - at;
    }
    // A size smaller than its own header, or running past the bytes given, rejects the whole list,
    // as does a header cut short.
    if (!r.ok() || size < header || size > bytes.size() - at) return std::nullopt;
    boxes.push_back({type, bytes.substr(at + header, size - header), bytes.substr(at, size), at, toEnd});
    at += size;
  }
  return boxes;
}

std::optional<std::string_view> tiffOfExif(std::string_view body) {
  Reader r(body);
  std::uint64_t offset = r.read(4);
  if (!r.ok() || offset > r.rest().size()) return std::nullopt;
  // The offset counts from just after its own 4 bytes, so an offset of 0 means the TIFF data
  // starts at the fifth byte.
  return r.rest().substr(offset);
}

}  // namespace lensbrook::sips
