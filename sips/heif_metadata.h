// The EXIF and XMP of HEIF files (AVIF, HEIC). Neither of the other readers will do: exiv2 takes
// these files for QuickTime videos, and libvips keeps only XMP packets that start "<x:xmpmeta",
// so it drops the ones exiv2 and most cameras write.
#pragma once

#include <string_view>

#include "sips/metadata.h"

namespace lensbrook::sips {

// The blocks that describe the primary image of the HEIF file `heif`, read with libheif, the
// library libvips decodes these files with; empty when libheif cannot be loaded or reads no file there.
EncodedMetadata readHeifMetadata(std::string_view heif);

}  // namespace lensbrook::sips
