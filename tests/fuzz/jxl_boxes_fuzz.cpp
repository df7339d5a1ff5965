// A JPEG XL file from a photo folder has its metadata boxes read and replaced by our own box walker.
// Beyond not crashing: metadata written must read back, and a second replacement must give the
// same file, so nothing but the metadata boxes ever changes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sips/jxl_boxes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sips = lensbrook::sips;
  const std::string jxl(reinterpret_cast<const char*>(data), size);
  const sips::JxlMetadata metadata{std::string("II*\0\x08\0\0\0", 8), "<x:xmpmeta>Zo\xc3\xab</x:xmpmeta>"};
  auto read = sips::readJxlMetadata(jxl);
  auto replaced = sips::replaceJxlMetadata(jxl, metadata);
  if (read && !replaced) std::abort();
  if (!replaced) return 0;
  auto back = sips::readJxlMetadata(*replaced);
  if (!back || back->exif != metadata.exif || back->xmp != metadata.xmp) std::abort();
  auto again = sips::replaceJxlMetadata(*replaced, metadata);
  if (!again || *again != *replaced) std::abort();
  return 0;
}
