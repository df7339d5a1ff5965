// A HEIF file from a photo folder has its EXIF and XMP items replaced by our own box walker. Beyond
// not crashing: a file it rewrote must come out the same when rewritten with the same metadata, so a
// second texts edit neither falls back to encoding the pictures anew nor grows the file.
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
  auto again = sips::replaceHeifMetadata(*replaced, tiff, xmp);
  if (!again || *again != *replaced) std::abort();
  return 0;
}
