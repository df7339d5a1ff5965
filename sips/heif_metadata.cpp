/*
 * Reads the EXIF and XMP blocks attached to a HEIF file's primary image through the libheif entry
 * points `libheif()` gives. The context reads `file` without copying it, and the context and image
 * handle are released on return. Each listed block has its type checked and its bytes fetched by
 * blockOf; EXIF passes through tiffOfExif, XMP is kept byte for byte.
 */
#include "sips/heif_metadata.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "sips/heif_tables.h"
#include "sips/libheif.h"

namespace lensbrook::sips {
namespace {

using heif::kXmpType;

// A metadata block's bytes; "" when it claims more than the whole file, which a sound one cannot.
std::string blockOf(const Libheif& heif, const heif_image_handle* image, heif_item_id id, std::size_t fileSize) {
  std::size_t size = heif.image_handle_get_metadata_size(image, id);
  // A block of zero bytes, or one claiming more than the whole file, yields "" instead of a large
  // allocation.
  if (size == 0 || size > fileSize) return {};
  std::string bytes(size, '\0');
  if (heif.image_handle_get_metadata(image, id, bytes.data()).code != heif_error_Ok) return {};
  return bytes;
}

}  // namespace

EncodedMetadata readHeifMetadata(std::string_view file) {
  const Libheif* heif = libheif();
  if (!heif) return {};
  std::unique_ptr<heif_context, decltype(heif->context_free)> context(heif->context_alloc(), heif->context_free);
  heif_image_handle* primary = nullptr;
  if (!context || heif->context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code ||
      heif->context_get_primary_image_handle(context.get(), &primary).code) {
    return {};
  }
  std::unique_ptr<heif_image_handle, decltype(heif->image_handle_release)> image(primary, heif->image_handle_release);
  int count = std::max(0, heif->image_handle_get_number_of_metadata_blocks(primary, nullptr));
  std::vector<heif_item_id> ids(std::size_t(count), 0);
  // The list call reports how many ids it wrote, which is never taken below zero, and the vector
  // is cut to that.
  count = heif->image_handle_get_list_of_metadata_block_IDs(primary, nullptr, ids.data(), count);
  ids.resize(std::size_t(std::max(0, count)));
  EncodedMetadata metadata;
  for (heif_item_id id : ids) {
    const char* named = heif->image_handle_get_metadata_type(primary, id);
    const char* content = heif->image_handle_get_metadata_content_type(primary, id);
    std::string_view type = named ? named : "";
    // An EXIF block that tiffOfExif cannot convert leaves `exif` empty, so a later EXIF block
    // still gets its turn.
    if (type == "Exif" && metadata.exif.empty()) {
      const std::string block = blockOf(*heif, primary, id, file.size());
      metadata.exif = tiffOfExif(block).value_or("");
    } else if (type == "mime" && content && std::string_view(content) == kXmpType && metadata.xmp.empty()) {
      metadata.xmp = blockOf(*heif, primary, id, file.size());
    }
  }
  return metadata;
}

}  // namespace lensbrook::sips
