// Names in the order file managers show them.
#pragma once

#include <string_view>

namespace lensbrook {

// True when `a` sorts before `b`: runs of digits compare by their value (IMG_2 before IMG_10),
// ASCII letters without regard to case, other bytes by value. Names that this leaves equal
// ("a1", "A01") are ordered by their bytes, so the order is total and the same whatever order a
// file system lists them in.
bool naturalNameLess(std::string_view a, std::string_view b);

}  // namespace lensbrook
