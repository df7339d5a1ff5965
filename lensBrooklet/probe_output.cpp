/*
 * Reads one labelled integer from a probe's text output. The output must start with the probed
 * path on a line of its own.
 */
#include "lensBrooklet/probe_output.h"

#include <algorithm>
#include <limits>

namespace lensbrook {

// Saturating atoi: leading whitespace and a sign, then digits up to the first non-digit. Text with
// no digits gives 0, and "99999999999" gives 2147483647.
std::int32_t integerValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Capping the magnitude at 2^31 keeps the loop from overflowing, and lets "-2147483648" come out
  // exact before the clamp.
  constexpr std::int64_t kLargest = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min(kLargest, magnitude * 10 + (text[i] - '0'));
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::int32_t> probeValue(std::string_view output, std::string_view path, std::string_view label) {
  if (!output.starts_with(path) || output.substr(path.size(), 1) != "\n") return std::nullopt;
  // Only the label and the digits after it need to be ASCII, so no line is ever decoded whole.
  for (std::size_t line = path.size() + 1; line < output.size();) {
    const auto end = std::min(output.find('\n', line), output.size());
    std::string_view text = output.substr(line, end - line);
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    // The first line whose trimmed text starts with the label wins. For the label "width:", the
    // line "  width: 640" gives 640.
    if (text.starts_with(label)) return integerValue(text.substr(label.size()));
    line = end + 1;
  }
  return std::nullopt;
}

}  // namespace lensbrook
