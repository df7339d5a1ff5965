// Pixel operations on lazy libvips images (nothing is decoded, so sides of 65500 cost nothing),
// and the escaping that keeps every error line one line.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include "sips/image_ops.h"

namespace lensbrook::sips {
namespace {

class ImageOps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("image_ops_test"), 0); }

  static ImagePtr black(int width, int height) {
    VipsImage* image = nullptr;
    EXPECT_EQ(vips_black(&image, width, height, nullptr), 0);
    return ImagePtr(image);
  }
};

struct RotateCase {
  int width, height;
  double angle;
  Size expected;
};

// Quarter turns swap the sides exactly, also where the floating-point cosine of 90 degrees is not
// quite 0; other angles grow the canvas to hold the whole picture, no more.
TEST_F(ImageOps, RotationGivesExactSizes) {
  const RotateCase cases[] = {
      {65500, 59000, 90, {59000, 65500}},  {65500, 59000, -90, {59000, 65500}}, {65500, 59000, 270, {59000, 65500}},
      {65500, 59000, 180, {65500, 59000}}, {65500, 59000, 450, {59000, 65500}}, {60, 40, 45, {71, 71}},
      {100, 1, 30, {87, 51}},
  };
  for (const auto& c : cases) {
    Operation rotate{Operation::Kind::Rotate, c.angle};
    ImageResult result = applyOperation(black(c.width, c.height), rotate, false);
    ASSERT_TRUE(std::holds_alternative<ImagePtr>(result)) << c.angle << ": " << std::get<std::string>(result);
    const ImagePtr& image = std::get<ImagePtr>(result);
    EXPECT_EQ((Size{image->Xsize, image->Ysize}), c.expected) << c.width << "x" << c.height << " by " << c.angle;
  }
}

}  // namespace
}  // namespace lensbrook::sips
