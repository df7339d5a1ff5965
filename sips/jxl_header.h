// The size of a JPEG XL picture from its code stream's first bytes, for the size probe.
#pragma once

#include <optional>
#include <string_view>

#include "sips/header_reader.h"

namespace lensbrook::sips {

// The size of the JPEG XL file (bare code stream or container) starting with `head`; nullopt
// unless it is certain. Only the plainest streams are answered (8-bit, upright, one frame, at most
// 16384 a side, as libvips' encoder writes lossy photos); the rest are left to libvips.
std::optional<PixelSize> readJxlSize(std::string_view head);

}  // namespace lensbrook::sips
