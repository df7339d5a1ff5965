// Property lists nested as deep as a test asks, built without any recursion.
#pragma once

#include <cstddef>
#include <string>

namespace lensbrook::testing {

// `count` arrays in one another, `inside` in the innermost.
std::string arrays(std::size_t count, const std::string& inside = "");
// An XML property list whose root is arrays(count, inside).
std::string nestedXml(std::size_t count, const std::string& inside = "");
// A binary list of `count` arrays, each holding the next one `times` times (so they share it);
// with `loop`, the innermost holds the first again: a list that holds itself.
std::string nestedBinary(std::size_t count, std::size_t times = 1, bool loop = false);

}  // namespace lensbrook::testing
