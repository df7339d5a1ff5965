#include "sips/modern_formats.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "sips/libheif.h"

namespace lensbrook::sips {
namespace {

constexpr std::string_view kExifPrefix{"Exif\0\0", 6};

std::string_view blob(VipsImage* image, const char* name) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (!vips_image_get_typeof(image, name) || vips_image_get_blob(image, name, &data, &size) != 0) return {};
  return {static_cast<const char*>(data), size};
}

// The image's EXIF without the APP1 marker's "Exif" prefix that libvips keeps with it.
std::string_view exifOf(VipsImage* image) {
  std::string_view exif = blob(image, VIPS_META_EXIF_NAME);
  if (exif.starts_with(kExifPrefix)) exif.remove_prefix(kExifPrefix.size());
  return exif;
}

bool failed(heif_error error) {
  if (error.code == heif_error_Ok) return false;
  vips_error("sips", "HEIC encoder: %s", error.message ? error.message : "failed");
  return true;
}

// `image`'s pixels copied into a new libheif picture, with its ICC profile.
heif_image* pictureOf(const Libheif& heif, VipsImage* image) {
  VipsImage* pixels = vips_image_copy_memory(image);
  if (!pixels) return nullptr;
  std::unique_ptr<VipsImage, decltype(&g_object_unref)> held(pixels, g_object_unref);
  bool alpha = pixels->Bands == 4;
  heif_image* picture = nullptr;
  if (failed(heif.image_create(pixels->Xsize, pixels->Ysize, heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &picture))) {
    return nullptr;
  }
  std::unique_ptr<heif_image, decltype(heif.image_release)> owned(picture, heif.image_release);
  int stride = 0;
  if (failed(heif.image_add_plane(picture, heif_channel_interleaved, pixels->Xsize, pixels->Ysize, 8))) return nullptr;
  std::uint8_t* plane = heif.image_get_plane(picture, heif_channel_interleaved, &stride);
  std::size_t row = VIPS_IMAGE_SIZEOF_LINE(pixels);
  for (int y = 0; y < pixels->Ysize; ++y) {
    std::memcpy(plane + std::size_t(y) * std::size_t(stride), VIPS_IMAGE_ADDR(pixels, 0, y), row);
  }
  std::string_view profile = blob(image, VIPS_META_ICC_NAME);
  if (!profile.empty() && failed(heif.image_set_raw_color_profile(picture, "prof", profile.data(), profile.size()))) {
    return nullptr;
  }
  return owned.release();
}

heif_error writeToTarget(heif_context*, const void* data, std::size_t size, void* target) {
  if (vips_target_write(static_cast<VipsTarget*>(target), data, size) == 0) {
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
  }
  return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "cannot write the file"};
}

// Whether saveHeic takes `image`: 8-bit pictures. Deeper ones go to libvips' saver, which keeps
// 12 bits of them.
bool savesHeic(VipsImage* image) {
  return image->BandFmt == VIPS_FORMAT_UCHAR && (image->Bands == 3 || image->Bands == 4) &&
         vips_image_guess_interpretation(image) == VIPS_INTERPRETATION_sRGB;
}

// HEIC through libheif itself: libvips' saver cannot choose x265's preset, and libheif's default,
// slow, spends two and a half times medium's processor time on a 12 MP photo for 2 % fewer bytes
// at the same SSIM. The ICC profile, EXIF and XMP come from the image's fields, as for libvips.
int saveHeic(VipsImage* image, int quality, VipsTarget* target) {
  const Libheif* heif = libheif();
  if (!heif) {
    vips_error("sips", "cannot load libheif");
    return -1;
  }
  std::unique_ptr<heif_context, decltype(heif->context_free)> context(heif->context_alloc(), heif->context_free);
  heif_encoder* encoder = nullptr;
  if (failed(heif->context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder))) return -1;
  std::unique_ptr<heif_encoder, decltype(heif->encoder_release)> releasing(encoder, heif->encoder_release);
  // Chroma at full resolution from quality 90 up, as libvips' saver does.
  if (failed(heif->encoder_set_lossy_quality(encoder, quality)) ||
      failed(heif->encoder_set_parameter_string(encoder, "preset", "medium")) ||
      failed(heif->encoder_set_parameter_string(encoder, "chroma", quality >= 90 ? "444" : "420"))) {
    return -1;
  }
  std::unique_ptr<heif_image, decltype(heif->image_release)> picture(pictureOf(*heif, image), heif->image_release);
  if (!picture) return -1;
  heif_image_handle* encoded = nullptr;
  if (failed(heif->context_encode_image(context.get(), picture.get(), encoder, nullptr, &encoded))) return -1;
  std::unique_ptr<heif_image_handle, decltype(heif->image_handle_release)> handle(encoded, heif->image_handle_release);
  std::string_view exif = exifOf(image);
  std::string_view xmp = blob(image, VIPS_META_XMP_NAME);
  heif_context* into = context.get();
  if ((!exif.empty() && failed(heif->context_add_exif_metadata(into, encoded, exif.data(), int(exif.size())))) ||
      (!xmp.empty() && failed(heif->context_add_XMP_metadata(into, encoded, xmp.data(), int(xmp.size()))))) {
    return -1;
  }
  heif_writer writer{1, writeToTarget};
  if (failed(heif->context_write(context.get(), &writer, target))) return -1;
  return vips_target_end(target);
}

}  // namespace

bool saverWritesMetadata(Format format) {
  return format == Format::Webp || format == Format::Avif || format == Format::Heic;
}

double encodingSecondsPerMegapixel(Format format) {
  switch (format) {
    case Format::Avif: return 4;
    case Format::Heic: return 3;
    case Format::Webp: return 2;  // lossless at best is far slower than lossy
    case Format::Jxl: return 1;
    default: return 0;
  }
}

// libvips' effort 3 is libaom's speed 6, avifenc's default. On 12 MP photos it gives within 1 % of
// the bytes and SSIM of libvips' default (speed 5) in a quarter of the processor time; speed 7
// costs 18 % more bytes at a lower SSIM.
constexpr int kAv1Effort = 3;

int saveModern(VipsImage* image, Format format, int quality, VipsTarget* target) {
  bool best = quality >= 100;
  switch (format) {
    case Format::Webp: return vips_webpsave_target(image, target, "Q", quality, "lossless", best, nullptr);
    // libheif here turns RGB into YUV even when asked for lossless, so the AV1 and HEVC encoders
    // are never lossless: best is their highest quality.
    case Format::Avif:
      return vips_heifsave_target(image, target, "Q", quality, "compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1,
                                  "effort", kAv1Effort, nullptr);
    case Format::Heic:
      if (savesHeic(image)) return saveHeic(image, quality, target);
      return vips_heifsave_target(image, target, "Q", quality, "compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC,
                                  nullptr);
    case Format::Jxl: return vips_jxlsave_target(image, target, "Q", quality, "lossless", best, nullptr);
    default: break;
  }
  vips_error("sips", "%s is not written here", formatName(format));
  return -1;
}

Metadata metadataOf(VipsImage* image) {
  return decodeMetadata(exifOf(image), blob(image, VIPS_META_XMP_NAME));
}

std::optional<std::string> attachMetadata(VipsImage* image, const Metadata& metadata) {
  auto encoded = encodeMetadata(metadata);
  if (!encoded) return std::string("cannot encode the XMP metadata");
  if (!encoded->exif.empty()) {
    // libvips keeps EXIF as a JPEG APP1 body, whose "Exif\0\0" its savers take off again.
    std::string body = std::string(kExifPrefix) + encoded->exif;
    vips_image_set_blob_copy(image, VIPS_META_EXIF_NAME, body.data(), body.size());
  }
  if (!encoded->xmp.empty()) {
    vips_image_set_blob_copy(image, VIPS_META_XMP_NAME, encoded->xmp.data(), encoded->xmp.size());
  }
  return std::nullopt;
}

}  // namespace lensbrook::sips
