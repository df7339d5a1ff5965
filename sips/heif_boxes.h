// The EXIF and XMP items of a HEIF file (AVIF, HEIC), replaced without touching its pictures, so
// that a texts-only edit is lossless as it is for the other formats.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lensbrook::sips {

// `heif` with the EXIF and XMP items that describe its primary picture replaced by `tiff` (TIFF-
// structured EXIF) and `xmp`, each left out when "". The new items' data goes into a media data box
// at the end; the old items' bytes are zeroed, so a removed text cannot be read back; every other
// byte of picture data is kept, moved by the growth of the metadata box where it lies after it.
// nullopt when the file is malformed or laid out in a way this does not rewrite (boxes other than
// the file type, metadata, media data and free space at the top level, data of this file outside
// media data boxes, old metadata items kept elsewhere), which the caller then encodes anew.
std::optional<std::string> replaceHeifMetadata(std::string_view heif, std::string_view tiff, std::string_view xmp);

}  // namespace lensbrook::sips
