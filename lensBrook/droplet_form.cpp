#include "lensBrook/droplet_form.h"

#include <string>

#include "sips/arguments.h"

namespace lensbrook {

namespace {

// A recipe the image tool would refuse fails on every image, so the editor holds the tool's own
// operand rules and refuses to save it rather than leave the user a droplet that cannot work. Its
// growth limit likewise: a canvas or an exact size past it fails on every smaller photo, and a
// larger fit on every square one.
bool isPixelArea(const std::string& height, const std::string& width) {
  return isPixelSize(height) && isPixelSize(width) &&
         std::stod(height) * std::stod(width) <= sips::kMaxResultPixels;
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

bool isPixelSize(const std::string& text) { return sips::parsePixelSize(text).has_value(); }

bool isAngle(const std::string& text) { return sips::parseAngle(text).has_value(); }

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
