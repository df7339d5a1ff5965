// The metadata boxes of a JPEG XL file, read and replaced without touching its code stream. libvips
// here writes a bare code stream, which has no room for EXIF or XMP; the container holds them in
// boxes of their own beside the stream, where exiftool and other readers find them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lensbrook::sips {

struct JxlMetadata {
  std::string exif;  // TIFF-structured bytes, "" when there is none
  std::string xmp;   // the packet, "" when there is none
};

// The EXIF and XMP of the JPEG XL file `jxl` (a bare code stream has none); nullopt when it is not
// a well-formed JPEG XL file. Brotli-compressed metadata boxes are not read.
std::optional<JxlMetadata> readJxlMetadata(std::string_view jxl);

// `jxl` as a container whose only EXIF and XMP boxes are `metadata`'s non-empty ones, right after
// its file type box; every other box, and so the code stream, is kept as it stands. A bare code
// stream is wrapped in a container first, unless there is nothing to add. nullopt when `jxl` is
// not a well-formed JPEG XL file.
std::optional<std::string> replaceJxlMetadata(std::string_view jxl, const JxlMetadata& metadata);

}  // namespace lensbrook::sips
