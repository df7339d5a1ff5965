// Reading the image tool's size probe, which is outside input: any bytes, any length.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lensbrook {

// Leading white space skipped, an optional sign, then decimal digits up to the first other
// character; no digits give 0. Values beyond 32 bits are clamped.
std::int32_t integerValue(std::string_view text);

// The value of the first line labelled `label` ("pixelHeight: ") in the tool's answer for `path`,
// read up to the line's end; nullopt when there is no such line. The tool echoes the path on a
// line of its own before its labelled lines, and a file name may hold line feeds and labels, so
// only what follows that echo is read: an answer that does not start with it has no values.
std::optional<std::int32_t> probeValue(std::string_view output, std::string_view path, std::string_view label);

}  // namespace lensbrook
