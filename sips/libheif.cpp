/*
 * Loads libheif on first use, binds each function in SIPS_LIBHEIF_FUNCTIONS by its "heif_" symbol
 * and calls init; success or failure is kept for the whole process.
 */
#include "sips/libheif.h"

#include <dlfcn.h>

#include <optional>

namespace lensbrook::sips {

const Libheif* libheif() {
  // A function-local static is built once, even across threads, so a failed load is never retried.
  static const std::optional<Libheif> bound = []() -> std::optional<Libheif> {
    void* handle = ::dlopen("libheif.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    Libheif library;
    bool complete = true;
#define SIPS_LIBHEIF_BIND(name)                                                             \
  library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, "heif_" #name)); \
  complete = complete && library.name;
    SIPS_LIBHEIF_FUNCTIONS(SIPS_LIBHEIF_BIND)
#undef SIPS_LIBHEIF_BIND
    if (!complete || library.init(nullptr).code != heif_error_Ok) return std::nullopt;
    return library;
  }();
  return bound ? &*bound : nullptr;
}

}  // namespace lensbrook::sips
