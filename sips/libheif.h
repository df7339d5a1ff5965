// libheif, bound when the first HEIF file needs it rather than linked: the runs that never meet
// one (most) would load it and its four codecs for nothing, and reading a HEIF file through
// libvips has loaded it already.
#pragma once

#include <libheif/heif.h>

namespace lensbrook::sips {

#define SIPS_LIBHEIF_FUNCTIONS(F)                                                                            \
  F(init) F(context_alloc) F(context_free) F(context_read_from_memory_without_copy)                          \
  F(context_get_primary_image_handle) F(image_handle_release) F(image_handle_get_number_of_metadata_blocks)   \
  F(image_handle_get_list_of_metadata_block_IDs) F(image_handle_get_metadata_type)                            \
  F(image_handle_get_metadata_content_type) F(image_handle_get_metadata_size) F(image_handle_get_metadata)    \
  F(context_get_encoder_for_format) F(encoder_release) F(encoder_set_lossy_quality)                           \
  F(encoder_set_parameter_string) F(image_create) F(image_release) F(image_add_plane) F(image_get_plane)      \
  F(image_set_raw_color_profile) F(context_encode_image) F(context_add_exif_metadata)                         \
  F(context_add_XMP_metadata) F(context_write)

// libheif's functions by their names without the "heif_" prefix.
struct Libheif {
#define SIPS_LIBHEIF_FIELD(name) decltype(&heif_##name) name = nullptr;
  SIPS_LIBHEIF_FUNCTIONS(SIPS_LIBHEIF_FIELD)
#undef SIPS_LIBHEIF_FIELD
};

// The library, initialised; nullptr when it cannot be loaded whole.
const Libheif* libheif();

}  // namespace lensbrook::sips
