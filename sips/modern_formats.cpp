#include "sips/modern_formats.h"

#include <string_view>

namespace lensbrook::sips {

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
      return vips_heifsave_target(image, target, "Q", quality, "compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC,
                                  nullptr);
    case Format::Jxl: return vips_jxlsave_target(image, target, "Q", quality, "lossless", best, nullptr);
    default: break;
  }
  vips_error("sips", "%s is not written here", formatName(format));
  return -1;
}

namespace {

constexpr std::string_view kExifPrefix{"Exif\0\0", 6};

std::string_view blob(VipsImage* image, const char* name) {
  const void* data = nullptr;
  std::size_t size = 0;
  if (!vips_image_get_typeof(image, name) || vips_image_get_blob(image, name, &data, &size) != 0) return {};
  return {static_cast<const char*>(data), size};
}

}  // namespace

Metadata metadataOf(VipsImage* image) {
  std::string_view exif = blob(image, VIPS_META_EXIF_NAME);
  if (exif.starts_with(kExifPrefix)) exif.remove_prefix(kExifPrefix.size());
  return decodeMetadata(exif, blob(image, VIPS_META_XMP_NAME));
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
