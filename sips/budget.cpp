/*
 * Decides from a header, before any pixel is decoded, whether an image fits the pixel and memory
 * budget, and caps the process's address space and processor time. refuseOverBudget counts width
 * times height times pages against kMaxDecodedPixels. It then counts bytes against kMaxImageBytes
 * only when the image is held whole or its loader does not stream rows. A loader that shrinks
 * while decoding skips both checks.
 */
#include "sips/budget.h"

#include <sys/resource.h>

#include <array>
#include <cmath>
#include <ctime>
#include <string_view>

namespace lensbrook::sips {
namespace {

std::string_view loaderOf(VipsImage* header) {
  const char* loader = nullptr;
  // A header without a string vips-loader field yields an empty name, which matches no prefix
  // below, so streams and shrinksOnLoad both answer false.
  if (!vips_image_get_typeof(header, "vips-loader") || vips_image_get_string(header, "vips-loader", &loader) != 0) {
    return {};
  }
  return loader;
}

// Interlaced PNGs and progressive JPEGs: their decoders keep the whole picture (a JPEG's at full
// size even when it is shrunk while decoding).
bool interlaced(VipsImage* header) {
  int value = 0;
  return vips_image_get_typeof(header, "interlaced") && vips_image_get_int(header, "interlaced", &value) == 0 && value;
}

// Decoders that hand out rows as they go; the others hold the whole picture.
bool streams(VipsImage* header) {
  std::string_view loader = loaderOf(header);
  bool rows = loader.starts_with("jpegload") || loader.starts_with("pngload") || loader.starts_with("tiffload");
  return rows && !interlaced(header);
}

std::string megapixels(double pixels) { return std::to_string(std::llround(pixels / 1e6)) + " megapixels"; }

}  // namespace

bool shrinksOnLoad(VipsImage* header) {
  static constexpr std::array<std::string_view, 4> kShrinking{"jpegload", "webpload", "svgload", "pdfload"};
  std::string_view loader = loaderOf(header);
  if (interlaced(header)) return false;
  for (std::string_view name : kShrinking) {
    if (loader.starts_with(name)) return true;
  }
  return false;
}

std::optional<std::string> refuseOverBudget(VipsImage* header, int pages, bool whole, bool shrunk) {
  if (shrunk) return std::nullopt;
  // Computed in double so large sides times many pages cannot overflow: 20000 x 20000 x 3 pages is
  // 1.2e9, above the limit of about 1.07e9.
  double pixels = double(header->Xsize) * header->Ysize * pages;
  if (pixels > kMaxDecodedPixels) {
    return "too many pixels to decode (" + megapixels(pixels) + ", the limit is " + megapixels(kMaxDecodedPixels) + ")";
  }
  double bytes = pixels * header->Bands * double(vips_format_sizeof(header->BandFmt));
  // A streaming loader not asked to hold the image whole skips the memory check.
  if ((whole || !streams(header)) && bytes > kMaxImageBytes) {
    return "too large to hold in memory (" + std::to_string(std::llround(bytes / (1 << 20))) +
           " MiB, the limit is " + std::to_string(std::llround(kMaxImageBytes / (1 << 20))) + " MiB)";
  }
  return std::nullopt;
}

void limitMemory() {
#ifndef __SANITIZE_ADDRESS__
  struct rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
  rlim_t wanted = rlim_t(kMaxAddressSpace);
  // A soft limit already at or below the wanted size is kept; otherwise it drops to the wanted
  // size, or to the hard limit when that is lower.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
  ::setrlimit(RLIMIT_AS, &limit);
#endif
}

void limitProcessorTime(double pixels) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_CPU, &limit) != 0) return;
  double used = double(std::clock()) / CLOCKS_PER_SEC;
  // Counts from the time already used: 200 megapixels with 3 s used allows 3 + 10 + 10 = 23 s.
  double allowed = used + kBaseSeconds + kSecondsPer100Megapixels * pixels / 1e8;
  rlim_t soft = rlim_t(std::ceil(allowed));
  if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max) soft = limit.rlim_max;
  limit.rlim_cur = soft;
  ::setrlimit(RLIMIT_CPU, &limit);
}

}  // namespace lensbrook::sips
