// How deep a property list nests, read from its bytes before any parser builds it.
#pragma once

#include <cstddef>
#include <string_view>

namespace lensbrook {

// True when the XML or binary property list in `bytes` nests no more than `deepest` levels (an
// XML element or a binary array, set or dictionary is one level). False, too, for binary bytes
// whose structure cannot be followed or that refer back to themselves: a reader would fail on
// them anyway.
bool nestsWithin(std::string_view bytes, std::size_t deepest);

}  // namespace lensbrook
