#include "lensBrook/droplet_form.h"

#include <algorithm>
#include <regex>
#include <string>

namespace lensbrook {

namespace {

// The image tool's limits on its operands: a droplet whose recipe breaks them fails on every image,
// so the editor refuses to save it rather than leave the user a droplet that cannot work.
constexpr int kLargestPixelSize = 65500;
constexpr std::size_t kMostSizeDigits = 9;
constexpr std::size_t kMostAngleDigits = 30;
// The tool refuses to grow an image past half a gigapixel, so a canvas or an exact size larger than
// that fails on every photo smaller than it, and a larger fit on every square one.
constexpr double kLargestResultPixels = 512.0 * 1024 * 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isPixelArea(const std::string& height, const std::string& width) {
  return isPixelSize(height) && isPixelSize(width) &&
         std::stod(height) * std::stod(width) <= kLargestResultPixels;
}

bool lacksPixelSize(const DropletForm& f) {
  if (f.modifyPadImage) return !isPixelArea(f.padImageHeight, f.padImageWidth);
  if (f.modifyCropImage) return !isPixelSize(f.cropImageHeight) || !isPixelSize(f.cropImageWidth);
  // The longer side becomes the size, so a square photo makes its square.
  if (f.modifyResampleImageMax) return !isPixelArea(f.resampleImageMax, f.resampleImageMax);
  if (f.modifyResampleImage) {
    // Resampling by one side alone keeps the aspect ratio, so one size is enough; a side that is
    // given must be one the tool takes.
    const bool height = !f.resampleImageHeight.empty();
    const bool width = !f.resampleImageWidth.empty();
    if (!height && !width) return true;
    if (height && width) return !isPixelArea(f.resampleImageHeight, f.resampleImageWidth);
    return !isPixelSize(height ? f.resampleImageHeight : f.resampleImageWidth);
  }
  return false;
}

}  // namespace

bool isPixelSize(const std::string& text) {
  if (text.empty() || text.size() > kMostSizeDigits) return false;
  long value = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kLargestPixelSize;
}

bool isAngle(const std::string& text) {
  static const std::regex kDecimal(R"([+-]?(\d+\.?\d*|\.\d+))");
  return std::regex_match(text, kDecimal) &&
         std::size_t(std::count_if(text.begin(), text.end(), isDigit)) <= kMostAngleDigits;
}

bool asksForImageOperation(const DropletForm& f) {
  return f.modifyArtist || f.modifyCopyright || f.modifyDescription || f.modifyCropImage ||
         f.modifyImageFormat || f.modifyImageQuality || f.modifyPadImage || f.flipHorizontally ||
         f.flipVertically || f.addIcon || f.modifyResampleImage || f.modifyResampleImageMax ||
         f.modifyRotateImage;
}

FormProblem findFormProblem(const DropletForm& f) {
  if (!asksForImageOperation(f)) return FormProblem::NoOperation;
  const int sizeOperations = int{f.modifyPadImage} + int{f.modifyCropImage} +
                             int{f.modifyResampleImage} + int{f.modifyResampleImageMax};
  if (sizeOperations > 1) return FormProblem::ConflictingSizes;
  if (lacksPixelSize(f)) return FormProblem::MissingPixelSize;
  if (f.modifyRotateImage && !isAngle(f.rotateImage)) return FormProblem::MissingRotation;
  return FormProblem::None;
}

}  // namespace lensbrook
