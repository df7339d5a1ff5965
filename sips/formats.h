// What each output format can carry, and which format a file is, from its first bytes.
#pragma once

#include <optional>
#include <string_view>

#include "sips/arguments.h"

namespace lensbrook::sips {

// Bytes of a file's start that `sniffFormat` looks at.
inline constexpr std::size_t kSniffBytes = 528;

// The format of a file starting with `head`, when it is one the tool writes; nullopt otherwise.
std::optional<Format> sniffFormat(std::string_view head);

// Whether libvips reads files starting with `head` without its loadable modules.
bool readsWithoutModules(std::string_view head);

// The libvips module (by the part of its file name) that reads and writes `format`, or nullptr
// when libvips does so itself.
const char* moduleFor(Format format);

// WebP, AVIF, HEIC and JPEG XL: lossy by default, with alpha.
bool isModern(Format format);
bool keepsAlpha(Format format);
// JPEG XL is not among them: libjxl here turns some profiles into wrong colour encodings, so its
// files are written in sRGB.
bool keepsIccProfile(Format format);
bool keepsCmyk(Format format);
// Whether the texts of a file of `format` can be changed without decoding its pixels: nothing
// here rewrites a HEIF file's item locations, so AVIF and HEIC files are encoded anew.
bool editsTextsInPlace(Format format);
// Whether a file of `format` holds several pages or frames.
bool holdsPages(Format format);
bool isLossy(Format format);

}  // namespace lensbrook::sips
