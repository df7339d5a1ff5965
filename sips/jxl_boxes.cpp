/*
 * Reads and rewrites the EXIF and XMP boxes of a JPEG XL container, or wraps a bare code stream in
 * a container. containerBoxes checks the signature and file type, then splits the file with
 * boxesOf, allowing only its last box to run to the end. The new metadata boxes go right after the
 * file type box.
 */
#include "sips/jxl_boxes.h"

#include <vector>

#include "sips/iso_boxes.h"

namespace lensbrook::sips {
namespace {

constexpr std::string_view kCodeStream("\xff\x0a", 2);
constexpr std::string_view kSignatureBox("\0\0\0\x0cJXL \r\n\x87\n", 12);
constexpr std::string_view kFileTypeBox("\0\0\0\x14" "ftypjxl \0\0\0\0jxl ", 20);

// The container's boxes in order, the signature and file type first; nullopt when malformed.
std::optional<std::vector<Box>> containerBoxes(std::string_view file) {
  // The signature must open the file; the file type must then be the second box.
  if (file.substr(0, kSignatureBox.size()) != kSignatureBox) return std::nullopt;
  auto boxes = boxesOf(file, true);
  if (!boxes || boxes->size() < 2 || (*boxes)[1].type != "ftyp") return std::nullopt;
  return boxes;
}

}  // namespace

std::optional<JxlMetadata> readJxlMetadata(std::string_view jxl) {
  if (jxl.substr(0, kCodeStream.size()) == kCodeStream) return JxlMetadata{};
  auto boxes = containerBoxes(jxl);
  if (!boxes) return std::nullopt;
  JxlMetadata metadata;
  for (const Box& box : *boxes) {
    // Only the first Exif and first XMP box are read; later duplicates are ignored.
    if (box.type == "Exif" && metadata.exif.empty()) {
      auto tiff = tiffOfExif(box.body);
      if (!tiff) return std::nullopt;
      metadata.exif = std::string(*tiff);
    } else if (box.type == "xml " && metadata.xmp.empty()) {
      metadata.xmp = std::string(box.body);
    }
  }
  return metadata;
}

std::optional<std::string> replaceJxlMetadata(std::string_view jxl, const JxlMetadata& metadata) {
  std::string added;
  // Four zero bytes are an offset of 0, so the TIFF data follows at once, as tiffOfExif expects.
  if (!metadata.exif.empty()) putBox(added, "Exif", std::string(4, '\0') + metadata.exif);
  if (!metadata.xmp.empty()) putBox(added, "xml ", metadata.xmp);
  // A bare stream becomes the signature, the file type, the new boxes, and one jxlc box holding
  // the whole stream.
  if (jxl.substr(0, kCodeStream.size()) == kCodeStream) {
    if (added.empty()) return std::string(jxl);
    std::string out(kSignatureBox);
    out += kFileTypeBox;
    out += added;
    putBox(out, "jxlc", jxl);
    return out;
  }
  auto boxes = containerBoxes(jxl);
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
      // putBox writes the body's measured size in place of the to-end marker.
      putBox(out, box.type, box.body);
    } else {
      out += box.whole;
    }
    if (i == 1) out += added;  // right after the file type box
  }
  return out;
}

}  // namespace lensbrook::sips
