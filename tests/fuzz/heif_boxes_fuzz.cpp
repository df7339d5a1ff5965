// A HEIF file from a photo folder has its EXIF and XMP items replaced by our own box walker. Beyond
// not crashing: a file it rewrote must be one it can rewrite again, so a second texts edit never
// falls back to encoding the pictures anew.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sips/heif_boxes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sips = lensbrook::sips;
  const std::string heif(reinterpret_cast<const char*>(data), size);
  const std::string tiff("II*\0\x08\0\0\0", 8), xmp("<x:xmpmeta>Zo\xc3\xab</x:xmpmeta>");
  auto replaced = sips::replaceHeifMetadata(heif, tiff, xmp);
  if (!replaced) return 0;
  if (!sips::replaceHeifMetadata(*replaced, "", xmp)) std::abort();
  return 0;
}
