/*
 * Implements the pixel operations and the encoders behind the header's declarations. Each libvips
 * call goes through `step`, which turns a status code into an owned image or a one-line error
 * sentence taken from libvips' error buffer. An operation runs as applyOperation, then
 * forEachPage, then applyToPage. applyToPage first predicts the result size and refuses oversized
 * results, then hands the page to rotate, pad, crop or resizeTo, each of which takes ownership of
 * the image it is given. Before encoding, prepareForFormat adapts colour, alpha and metadata, and
 * saveImage picks the encoder from the Format alone and writes through the descriptor.
 */
#include "sips/image_ops.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "sips/file_bytes.h"
#include "sips/formats.h"
#include "sips/modern_formats.h"

namespace lensbrook::sips {
namespace {

// One libvips call producing a new image from `in`; `call` returns 0 on success.
template <typename Call>
ImageResult step(Call call) {
  // `out` is filled only on success and is then owned by the returned ImagePtr; a non-zero status
  // returns libvips' pending error text instead and clears it.
  VipsImage* out = nullptr;
  if (call(&out) != 0) return takeVipsError();
  return ImagePtr(out);
}

// Holds one reference to a libvips double array for the length of a call. Copying is deleted so
// two owners can never both unref the same array.
struct DoubleArray {
  explicit DoubleArray(const std::vector<double>& values)
      : array(vips_array_double_new(values.data(), int(values.size()))) {}
  ~DoubleArray() { vips_area_unref(VIPS_AREA(array)); }
  DoubleArray(const DoubleArray&) = delete;
  DoubleArray& operator=(const DoubleArray&) = delete;
  VipsArrayDouble* array;
};

// The value of full opacity, and of white, in the image's own scale.
double maxAlpha(VipsInterpretation type) {
  if (type == VIPS_INTERPRETATION_RGB16 || type == VIPS_INTERPRETATION_GREY16) return 65535;
  if (type == VIPS_INTERPRETATION_scRGB) return 1;
  return 255;
}

// The colour new canvas gets: transparent where the image has alpha to show it, else white
// (no ink for CMYK), fully opaque.
std::vector<double> fillColour(VipsImage* image, bool transparent) {
  // For example, 8-bit RGBA with `transparent` gives {0,0,0,0}, 8-bit RGB without it gives
  // {255,255,255}, 16-bit RGB gives {65535,65535,65535}, and CMYK with alpha and no transparency
  // gives {0,0,0,0,255}.
  double max = maxAlpha(image->Type);
  bool alpha = vips_image_hasalpha(image);
  int colourBands = image->Bands - (alpha ? 1 : 0);
  double white = image->Type == VIPS_INTERPRETATION_CMYK ? 0 : max;
  std::vector<double> fill(std::size_t(colourBands), transparent ? 0 : white);
  if (alpha) fill.push_back(transparent ? 0 : max);
  return fill;
}

// Adds an opaque alpha band when the output can show transparency and the image has none.
ImageResult withAlphaIf(ImagePtr image, bool wanted) {
  // Without the added band, fillColour would give no alpha value, and the corners exposed by a
  // rotate or pad could only be painted opaque.
  if (!wanted || vips_image_hasalpha(image.get())) return image;
  return step([&](VipsImage** out) { return vips_addalpha(image.get(), out, nullptr); });
}

ImageResult rotate(ImagePtr image, double angle, bool keepAlpha) {
  // fmod keeps the sign of `angle`, so -90 becomes -90 and then 270 (VIPS_ANGLE_D270), while 450
  // becomes 90.
  double turn = std::fmod(angle, 360.0);
  if (turn < 0) turn += 360.0;
  if (turn == 0) return image;
  // Quarter turns only move pixels, so they need no resampling and no background colour; only
  // other angles reach vips_rotate with a fill.
  if (std::fmod(turn, 90.0) == 0) {
    VipsAngle quarter = turn == 90 ? VIPS_ANGLE_D90 : turn == 180 ? VIPS_ANGLE_D180 : VIPS_ANGLE_D270;
    return step([&](VipsImage** out) { return vips_rot(image.get(), out, quarter, nullptr); });
  }
  // Alpha is added before the fill is computed, so the fill has one value per band of the image
  // that is actually rotated.
  ImageResult prepared = withAlphaIf(std::move(image), keepAlpha);
  if (auto* error = std::get_if<std::string>(&prepared)) return *error;
  ImagePtr in = std::move(std::get<ImagePtr>(prepared));
  DoubleArray fill(fillColour(in.get(), keepAlpha));
  return step([&](VipsImage** out) {
    return vips_rotate(in.get(), out, turn, "background", fill.array, nullptr);
  });
}

ImageResult pad(ImagePtr image, Size canvas, bool keepAlpha) {
  // Same order as in rotate: the band count the fill is built for must match the image passed to
  // vips_gravity.
  ImageResult prepared = withAlphaIf(std::move(image), keepAlpha);
  if (auto* error = std::get_if<std::string>(&prepared)) return *error;
  ImagePtr in = std::move(std::get<ImagePtr>(prepared));
  DoubleArray fill(fillColour(in.get(), keepAlpha));
  return step([&](VipsImage** out) {
    return vips_gravity(in.get(), out, VIPS_COMPASS_DIRECTION_CENTRE, canvas.width, canvas.height,
                        "extend", VIPS_EXTEND_BACKGROUND, "background", fill.array, nullptr);
  });
}

ImageResult crop(ImagePtr image, Size wanted) {
  // A side asked larger than the image is clamped, so crop never grows the image; when neither
  // side shrinks, the image is returned untouched.
  int width = std::min(wanted.width, image->Xsize);
  int height = std::min(wanted.height, image->Ysize);
  if (width == image->Xsize && height == image->Ysize) return image;
  return step([&](VipsImage** out) {
    // The cut is centred, and integer division leaves an odd pixel on the far side: cropping 1001
    // columns to 500 starts at x 250 and leaves 251 columns on the right.
    return vips_extract_area(image.get(), out, (image->Xsize - width) / 2, (image->Ysize - height) / 2,
                             width, height, nullptr);
  });
}

ImageResult removeFields(ImagePtr image, bool (*unwanted)(std::string_view)) {
  // The fields are removed from a fresh copy, so the header of the image passed in keeps its
  // metadata.
  ImageResult copied = step([&](VipsImage** out) { return vips_copy(image.get(), out, nullptr); });
  if (auto* error = std::get_if<std::string>(&copied)) return *error;
  ImagePtr copy = std::move(std::get<ImagePtr>(copied));
  gchar** fields = vips_image_get_fields(copy.get());
  // The field list is null-terminated and owned by the caller, hence the g_strfreev once the walk
  // is done.
  for (gchar** field = fields; *field; ++field) {
    if (unwanted(*field)) vips_image_remove(copy.get(), *field);
  }
  g_strfreev(fields);
  return copy;
}

bool isExifOrXmp(std::string_view name) {
  return name.starts_with("exif-") || name == VIPS_META_XMP_NAME || name == VIPS_META_ORIENTATION;
}

bool isIccProfile(std::string_view name) { return name == VIPS_META_ICC_NAME; }

}  // namespace

std::string takeVipsError() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text.empty() ? "libvips failed" : text;
}

std::optional<std::string> refuseHuge(Size from, Size to) {
  // The area is computed in double so that large sides cannot overflow int. The pixel limit
  // applies only when the result also has more pixels than the source, so shrinking an already
  // huge image is allowed; the side limit applies in every case.
  double area = double(to.width) * to.height;
  if (to.width > kMaxSide || to.height > kMaxSide || (area > kMaxResultPixels && area > double(from.width) * from.height)) {
    return "the result would be too large (" + std::to_string(to.width) + " x " + std::to_string(to.height) +
           " pixels)";
  }
  return std::nullopt;
}

bool isResample(const Operation& op) {
  using Kind = Operation::Kind;
  return op.kind == Kind::Resample || op.kind == Kind::ResampleWidth || op.kind == Kind::ResampleHeight ||
         op.kind == Kind::ResampleMax;
}

Size resampledSize(const Operation& op, Size from) {
  // A derived side is rounded and never drops below 1. For example, ResampleWidth 800 on 4000x3000
  // gives a factor of 0.2 and 800x600, while width 10 on 1000x1 gives lround(0.01) = 0 and so a
  // height of 1.
  auto scaled = [](int side, double factor) { return std::max(1, int(std::lround(side * factor))); };
  switch (op.kind) {
    case Operation::Kind::Resample: return {op.width, op.height};
    case Operation::Kind::ResampleWidth:
      return {op.width, scaled(from.height, double(op.width) / from.width)};
    case Operation::Kind::ResampleHeight:
      return {scaled(from.width, double(op.height) / from.height), op.height};
    case Operation::Kind::ResampleMax:
      // A square source takes the width branch.
      if (from.width >= from.height) return {op.width, scaled(from.height, double(op.width) / from.width)};
      return {scaled(from.width, double(op.height) / from.height), op.height};
    default: return from;
  }
}

ImageResult resizeTo(ImagePtr image, Size size) {
  // An image already at the asked size is returned as it is, without any resampling.
  if (image->Xsize == size.width && image->Ysize == size.height) return image;
  // The two scales are independent, so a Resample to a different aspect ratio stretches the image
  // rather than padding it.
  double hscale = double(size.width) / image->Xsize;
  double vscale = double(size.height) / image->Ysize;
  VipsBandFormat format = image->BandFmt;
  bool alpha = vips_image_hasalpha(image.get());
  // Transparent pixels must not bleed their colour into their neighbours.
  if (alpha) {
    ImageResult pre = step([&](VipsImage** out) { return vips_premultiply(image.get(), out, nullptr); });
    if (auto* error = std::get_if<std::string>(&pre)) return *error;
    image = std::move(std::get<ImagePtr>(pre));
  }
  ImageResult resized = step([&](VipsImage** out) {
    return vips_resize(image.get(), out, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
  });
  if (auto* error = std::get_if<std::string>(&resized)) return *error;
  ImagePtr result = std::move(std::get<ImagePtr>(resized));
  if (alpha) {
    ImageResult un = step([&](VipsImage** out) { return vips_unpremultiply(result.get(), out, nullptr); });
    if (auto* error = std::get_if<std::string>(&un)) return *error;
    ImageResult cast = step([&](VipsImage** out) {
      // Premultiplication turns the pixels into floats, so after unpremultiplying, the result is
      // cast back to the band format the image came in with.
      return vips_cast(std::get<ImagePtr>(un).get(), out, format, nullptr);
    });
    if (auto* error = std::get_if<std::string>(&cast)) return *error;
    result = std::move(std::get<ImagePtr>(cast));
  }
  if (result->Xsize == size.width && result->Ysize == size.height) return result;
  // Rounding inside the resampler can leave a side one pixel off; the size asked for is exact.
  return step([&](VipsImage** out) {
    // EXTEND_COPY repeats the edge pixels into the missing row or column, so no background colour
    // appears at the edge.
    return vips_gravity(result.get(), out, VIPS_COMPASS_DIRECTION_CENTRE, size.width, size.height, "extend",
                        VIPS_EXTEND_COPY, nullptr);
  });
}

namespace {

// The size `op` gives an image of `from` pixels.
Size resultSize(const Operation& op, Size from) {
  using Kind = Operation::Kind;
  switch (op.kind) {
    case Kind::Pad: return {op.width, op.height};
    case Kind::Crop: return {std::min(op.width, from.width), std::min(op.height, from.height)};
    case Kind::Rotate: {
      // Only the angle modulo 180 decides the shape: -90 and 270 both swap the sides. Any other
      // angle takes the bounding box, so a 100x50 image at 45 degrees becomes ceil(106.07) = 107
      // on each side.
      double turn = std::fmod(std::fabs(op.angle), 180.0);
      if (turn == 0) return from;
      if (turn == 90) return {from.height, from.width};
      // cos(90 degrees) is not quite 0 in floating point; a side is never grown for that dust.
      double radians = op.angle * M_PI / 180.0;
      double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
      // Subtracting 1e-6 keeps a side that is exact up to rounding, such as 100.0000000001, at 100
      // rather than 101.
      auto side = [](double exact) { return int(std::ceil(exact - 1e-6)); };
      return {side(from.width * c + from.height * s), side(from.width * s + from.height * c)};
    }
    default: return resampledSize(op, from);
  }
}

// `op` on one page.
ImageResult applyToPage(ImagePtr image, const Operation& op, bool keepAlpha) {
  using Kind = Operation::Kind;
  Size from{image->Xsize, image->Ysize};
  // The check uses this page's size, not the whole strip's, and runs before any pixel work, so an
  // oversized request fails at once.
  if (auto error = refuseHuge(from, resultSize(op, from))) return *error;
  switch (op.kind) {
    case Kind::FlipHorizontal:
      return step([&](VipsImage** out) {
        return vips_flip(image.get(), out, VIPS_DIRECTION_HORIZONTAL, nullptr);
      });
    case Kind::FlipVertical:
      return step([&](VipsImage** out) { return vips_flip(image.get(), out, VIPS_DIRECTION_VERTICAL, nullptr); });
    case Kind::Rotate: return rotate(std::move(image), op.angle, keepAlpha);
    case Kind::Pad: return pad(std::move(image), {op.width, op.height}, keepAlpha);
    case Kind::Crop: return crop(std::move(image), {op.width, op.height});
    case Kind::Resample:
    case Kind::ResampleWidth:
    case Kind::ResampleHeight:
    case Kind::ResampleMax: return resizeTo(std::move(image), resampledSize(op, from));
  }
  // Any kind not handled in the switch leaves the page as it is.
  return image;
}

}  // namespace

ImageResult forEachPage(ImagePtr image, const std::function<ImageResult(ImagePtr)>& change) {
  // libvips gives the whole height when page-height is unset or does not divide the height evenly,
  // so such an image goes to `change` as a single page.
  int pageHeight = vips_image_get_page_height(image.get());
  if (pageHeight >= image->Ysize) return change(std::move(image));
  int pages = image->Ysize / pageHeight;
  std::vector<ImagePtr> changed;
  for (int page = 0; page < pages; ++page) {
    ImageResult one = step([&](VipsImage** out) {
      return vips_extract_area(image.get(), out, 0, page * pageHeight, image->Xsize, pageHeight, nullptr);
    });
    if (auto* error = std::get_if<std::string>(&one)) return *error;
    ImageResult done = change(std::move(std::get<ImagePtr>(one)));
    if (auto* error = std::get_if<std::string>(&done)) return *error;
    // Each page is finished before the next: one pipeline per page for a thousand pages costs far
    // more than the pixels.
    VipsImage* finished = vips_image_copy_memory(std::get<ImagePtr>(done).get());
    if (!finished) return takeVipsError();
    changed.emplace_back(finished);
  }
  std::vector<VipsImage*> parts;
  for (const ImagePtr& part : changed) parts.push_back(part.get());
  // With "across" set to 1, the pages are stacked vertically, rebuilding one tall strip in page
  // order.
  ImageResult joined = step([&](VipsImage** out) {
    return vips_arrayjoin(parts.data(), out, int(parts.size()), "across", 1, nullptr);
  });
  if (auto* error = std::get_if<std::string>(&joined)) return *error;
  // The strip's own header carries the new page height; the pages' delays and loop come along
  // from the first page.
  ImageResult strip = step([&](VipsImage** out) { return vips_copy(std::get<ImagePtr>(joined).get(), out, nullptr); });
  if (auto* error = std::get_if<std::string>(&strip)) return *error;
  // The new page height is taken from the first finished page, since an operation can change the
  // height of every page.
  vips_image_set_int(std::get<ImagePtr>(strip).get(), VIPS_META_PAGE_HEIGHT, changed.front()->Ysize);
  return strip;
}

ImageResult applyOperation(ImagePtr image, const Operation& op, bool keepAlpha) {
  return forEachPage(std::move(image), [&](ImagePtr page) { return applyToPage(std::move(page), op, keepAlpha); });
}

ImageResult prepareForFormat(ImagePtr image, Format format) {
  bool cmyk = vips_image_guess_interpretation(image.get()) == VIPS_INTERPRETATION_CMYK;
  bool profiled = vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0;
  // The image becomes sRGB when the format cannot keep CMYK, or when it has a profile the format
  // cannot carry; otherwise the colour data passes through unchanged.
  if ((cmyk && !keepsCmyk(format)) || (profiled && !keepsIccProfile(format))) {
    ImageResult srgb = step([&](VipsImage** out) {
      // With "embedded" set, the profile inside the image is used when it has one; otherwise the
      // pixels are read as the generic CMYK or sRGB profile chosen here.
      return vips_icc_transform(image.get(), out, "srgb", "input_profile", cmyk ? "cmyk" : "srgb", "embedded",
                                TRUE, nullptr);
    });
    if (auto* error = std::get_if<std::string>(&srgb)) return *error;
    // The profile is removed after conversion, because the pixels now match sRGB and the old
    // profile would no longer describe them.
    ImageResult bare = removeFields(std::move(std::get<ImagePtr>(srgb)), isIccProfile);
    if (auto* error = std::get_if<std::string>(&bare)) return *error;
    image = std::move(std::get<ImagePtr>(bare));
  }
  if (vips_image_hasalpha(image.get()) && !keepsAlpha(format)) {
    // White in the image's own scale for each colour band: 8-bit RGBA is flattened onto
    // {255,255,255} with max_alpha 255, and 16-bit RGBA onto 65535.
    DoubleArray white(std::vector<double>(std::size_t(image->Bands - 1),
                                          maxAlpha(image->Type)));
    ImageResult flat = step([&](VipsImage** out) {
      return vips_flatten(image.get(), out, "background", white.array, "max_alpha",
                          maxAlpha(image->Type), nullptr);
    });
    if (auto* error = std::get_if<std::string>(&flat)) return *error;
    image = std::move(std::get<ImagePtr>(flat));
  }
  return removeFields(std::move(image), isExifOrXmp);
}

namespace {

// A full disk is the usual reason a result cannot be written, and libvips tells it in three lines
// of its own internals.
bool noSpaceLeft(int fd) {
  struct statvfs space;
  // Root may write into the blocks reserved for it, so root counts free blocks while other users
  // count only the blocks available to them; a failed fstatvfs does not count as a full disk.
  return ::fstatvfs(fd, &space) == 0 && (::geteuid() == 0 ? space.f_bfree : space.f_bavail) == 0;
}

}  // namespace

std::optional<std::string> saveImage(VipsImage* image, Format format, const std::optional<Quality>& quality, int fd) {
  // Without a quality argument, the percentage comes from a default-constructed Quality.
  int q = qualityPercent(quality.value_or(Quality{}));
  VipsTarget* target = vips_target_new_to_descriptor(fd);
  if (!target) return takeVipsError();
  int failed = 0;
  // The ImageMagick coder name is read only by the Bmp, Psd and Pict cases below.
  const char* magick = format == Format::Bmp ? "BMP3" : format == Format::Psd ? "PSD" : "PICT";
  void* buffer = nullptr;
  std::size_t length = 0;
  switch (format) {
    case Format::Jpeg:
    // A QuickTime image is written through the JPEG encoder.
    case Format::Qtif:
      failed = vips_jpegsave_target(image, target, "Q", q, "optimize_coding", TRUE, nullptr);
      break;
    case Format::Tiff:
      failed = vips_tiffsave_target(image, target, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW, "predictor",
                                    VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL, nullptr);
      break;
    case Format::Png: failed = vips_pngsave_target(image, target, "compression", 6, nullptr); break;
    case Format::Gif: failed = vips_gifsave_target(image, target, nullptr); break;
    // A quality of 100 or more switches JPEG 2000 to lossless.
    case Format::Jp2: failed = vips_jp2ksave_target(image, target, "Q", q, "lossless", q >= 100, nullptr); break;
    case Format::Bmp:
    case Format::Psd:
    case Format::Pict:
      // ImageMagick writes to memory only; its bytes go out through the same descriptor.
      failed = vips_magicksave_buffer(image, &buffer, &length, "format", magick, nullptr);
      if (!failed) failed = vips_target_write(target, buffer, length);
      // vips_target_end runs only after a successful write, and finishes the target; the buffer is
      // freed whether or not either step failed.
      if (!failed) failed = vips_target_end(target);
      g_free(buffer);
      break;
    case Format::Webp:
    case Format::Avif:
    case Format::Heic:
    case Format::Jxl: failed = saveModern(image, format, q, target); break;
  }
  // The target is released before the result is examined; the free-space test looks at `fd`
  // itself.
  g_object_unref(target);
  if (failed && noSpaceLeft(fd)) {
    // The libvips text is cleared so that it cannot surface in a later error, and the plain
    // out-of-space message is returned instead.
    vips_error_clear();
    return std::string("cannot write the result: ") + std::strerror(ENOSPC);
  }
  if (failed) return takeVipsError();
  return std::nullopt;
}

SourcePtr sourceOf(int fd) {
  return SourcePtr(vips_source_new_from_file(descriptorPath(fd).c_str()));
}

}  // namespace lensbrook::sips
