#include "sips/jxl_boxes.h"

#include <cstdint>
#include <vector>

namespace lensbrook::sips {
namespace {

constexpr std::string_view kCodeStream("\xff\x0a", 2);
constexpr std::string_view kSignatureBox("\0\0\0\x0cJXL \r\n\x87\n", 12);
constexpr std::string_view kFileTypeBox("\0\0\0\x14" "ftypjxl \0\0\0\0jxl ", 20);

struct Box {
  std::string_view type;
  std::string_view body;
  std::string_view whole;  // header included
  bool toEnd;              // its size field says "to the end of the file"
};

std::uint64_t readBig(std::string_view bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | std::uint8_t(bytes[at + i]);
  return value;
}

// The container's boxes in order, the signature and file type first; nullopt when malformed.
std::optional<std::vector<Box>> boxesOf(std::string_view file) {
  if (file.substr(0, kSignatureBox.size()) != kSignatureBox) return std::nullopt;
  std::vector<Box> boxes;
  std::size_t at = 0;
  while (at < file.size()) {
    std::string_view rest = file.substr(at);
    if (rest.size() < 8) return std::nullopt;
    std::uint64_t size = readBig(rest, 0, 4);
    std::size_t header = 8;
    bool toEnd = size == 0;
    if (size == 1) {  // a 64-bit size follows the type
      if (rest.size() < 16) return std::nullopt;
      size = readBig(rest, 8, 8);
      header = 16;
    } else if (size == 0) {  // the last box runs to the end of the file
      size = rest.size();
    }
    if (size < header || size > rest.size()) return std::nullopt;
    boxes.push_back({rest.substr(4, 4), rest.substr(header, size - header), rest.substr(0, size), toEnd});
    at += size;
  }
  if (boxes.size() < 2 || boxes[1].type != "ftyp") return std::nullopt;
  return boxes;
}

// An `Exif` box begins with the offset of the TIFF header within the rest of its body.
std::optional<std::string> tiffOf(std::string_view body) {
  if (body.size() < 4) return std::nullopt;
  std::uint64_t offset = readBig(body, 0, 4);
  if (offset > body.size() - 4) return std::nullopt;
  return std::string(body.substr(4 + offset));
}

void appendBox(std::string& out, std::string_view type, std::string_view body) {
  std::uint64_t size = 8 + body.size();
  bool large = size > 0xffffffffu;
  std::uint32_t small = large ? 1 : std::uint32_t(size);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((small >> shift) & 0xff));
  out.append(type);
  if (large) {
    size += 8;
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(char((size >> shift) & 0xff));
  }
  out.append(body);
}

}  // namespace

std::optional<JxlMetadata> readJxlMetadata(std::string_view jxl) {
  if (jxl.substr(0, kCodeStream.size()) == kCodeStream) return JxlMetadata{};
  auto boxes = boxesOf(jxl);
  if (!boxes) return std::nullopt;
  JxlMetadata metadata;
  for (const Box& box : *boxes) {
    if (box.type == "Exif" && metadata.exif.empty()) {
      auto tiff = tiffOf(box.body);
      if (!tiff) return std::nullopt;
      metadata.exif = std::move(*tiff);
    } else if (box.type == "xml " && metadata.xmp.empty()) {
      metadata.xmp = std::string(box.body);
    }
  }
  return metadata;
}

std::optional<std::string> replaceJxlMetadata(std::string_view jxl, const JxlMetadata& metadata) {
  std::string added;
  if (!metadata.exif.empty()) appendBox(added, "Exif", std::string(4, '\0') + metadata.exif);
  if (!metadata.xmp.empty()) appendBox(added, "xml ", metadata.xmp);
  if (jxl.substr(0, kCodeStream.size()) == kCodeStream) {
    if (added.empty()) return std::string(jxl);
    std::string out(kSignatureBox);
    out += kFileTypeBox;
    out += added;
    appendBox(out, "jxlc", jxl);
    return out;
  }
  auto boxes = boxesOf(jxl);
  if (!boxes) return std::nullopt;
  std::string out;
  out.reserve(jxl.size() + added.size() + 8);
  for (std::size_t i = 0; i < boxes->size(); ++i) {
    const Box& box = (*boxes)[i];
    bool metadataBox = box.type == "Exif" || box.type == "xml " ||
                       (box.type == "brob" && (box.body.substr(0, 4) == "Exif" || box.body.substr(0, 4) == "xml "));
    // A box sized "to the end" would swallow what follows it once boxes are added.
    if (metadataBox) {
      // replaced by `added`
    } else if (box.toEnd && !added.empty()) {
      appendBox(out, box.type, box.body);
    } else {
      out += box.whole;
    }
    if (i == 1) out += added;  // right after the file type box
  }
  return out;
}

}  // namespace lensbrook::sips
