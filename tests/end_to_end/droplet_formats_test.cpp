// A droplet whose recipe writes WebP, AVIF, HEIC or JPEG XL, dropped on a folder of camera JPEGs
// and TIFFs; the results are read back by vipsheader, exiftool and webpinfo.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vips/vips8>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "shared/property_list.h"

namespace lensbrook::endtoend {
namespace {

namespace fs = std::filesystem;

struct Output {
  int status = -1;
  std::string text;
};

// Runs `command` (quoted by the caller) with `input` on its standard input; its standard output.
Output run(const std::string& command, const std::string& input = "") {
  std::string captured = (fs::temp_directory_path() / ("droplet-formats-output-" + std::to_string(::getpid()))).string();
  // Names the capture file after the process id, so test processes running at the same time never
  // share it; output goes to a file because the pipe is opened for writing the input.
  FILE* pipe = ::popen(("(" + command + ") >'" + captured + "' 2>/dev/null").c_str(), "w");
  // When popen fails, the default Output is returned: status -1 and empty text.
  if (!pipe) return {};
  std::fputs(input.c_str(), pipe);
  Output output;
  // pclose gives the wait status of the shell, which is 0 only when the command exits with 0.
  output.status = ::pclose(pipe);
  std::ifstream in(captured);
  output.text.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(captured);
  while (!output.text.empty() && output.text.back() == '\n') output.text.pop_back();
  return output;
}

// Single quotes keep a path with spaces, such as a bundle named "lens Brooklet.app", as one shell
// word.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string tag(const fs::path& file, const std::string& name) {
  // With -s3, exiftool prints only the tag's value, for example "Horizontal (normal)" for
  // Orientation, with no tag name in front.
  return run(std::string(EXIFTOOL_PATH) + " -s3 -" + name + " " + quoted(file)).text;
}

// A camera's photo: 1200 x 900 sensor pixels shown turned right, with a maker, a profile, a date.
void makeCameraJpeg(const fs::path& path) {
  // xyz makes a two-band image whose pixels hold their own x and y, so scaling each band by 255
  // over its size gives gradients from 0 up to just under 255.
  vips::VImage xy = vips::VImage::xyz(1200, 900);
  vips::VImage x = xy[0] * (255.0 / 1200), y = xy[1] * (255.0 / 900);
  vips::VImage rgb = x.bandjoin(y).bandjoin((x + y) / 2).cast(VIPS_FORMAT_UCHAR);
  // Tagging the pixels as sRGB and transforming them to the sRGB profile embeds a profile in the
  // JPEG, so the output's ProfileDescription has something to match.
  rgb.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .icc_transform("srgb", vips::VImage::option()->set("input_profile", "srgb"))
      .jpegsave(path.c_str());
  // Orientation 6 shows the stored 1200 x 900 pixels turned to 900 x 1200, so fitting within 800
  // must give 600 x 800 (900 × 800 / 1200 = 600).
  ASSERT_EQ(run(std::string(EXIFTOOL_PATH) + " -q -overwrite_original -Orientation#=6 -Make=Camera -Model=One " + quoted(path)).status, 0);
}

void makeTiff(const fs::path& path) {
  // No orientation tag: 1000 x 500 fits within 800 as 800 x 400.
  vips::VImage xy = vips::VImage::xyz(1000, 500);
  (xy[0] / 4).bandjoin(xy[1] / 2).bandjoin(128).cast(VIPS_FORMAT_UCHAR).tiffsave(path.c_str());
}

// keepsProfile false skips the profile comparison for that format.
struct FormatCase {
  const char* format;
  const char* extension;
  const char* mimeType;
  bool keepsProfile;
};

constexpr std::array<FormatCase, 4> kFormats{{
    {"webp", "webp", "image/webp", true},
    {"avif", "avif", "image/avif", true},
    {"heic", "heic", "image/heic", true},
    {"jxl", "jxl", "image/jxl", false},  // written in sRGB
}};

TEST(DropletFormats, EachNewFormatConvertsAFolderOfPhotos) {
  const fs::path root = fs::temp_directory_path() / ("droplet-formats-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.format);
    const fs::path droplet = root / (std::string(c.format) + ".app");
    // copy_symlinks copies links in the template bundle as links, not as the files they point to.
    fs::copy(LENSBROOKLET_BUNDLE_DIR, droplet, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::vector<std::string> recipe{"-s", "artist", "Ann Lee", "-s", "copyright", "(c) Ann",
                                          "--resampleHeightWidthMax", "800", "-s", "format", c.format};
    std::ofstream(droplet / "Contents/Resources/dropletAttributes.plist")
        << toXmlPropertyList(PropertyList::stringArray(recipe));
    // Only jpg and tif are listed, so both photos made below are taken.
    std::ofstream(droplet / "Contents/Resources/dropletTypes.plist")
        << toXmlPropertyList(PropertyList::dictionary({{"NSFileTypes", PropertyList::stringArray({"jpg", "tif"})}}));

    const fs::path photos = root / (std::string("photos-") + c.format);
    fs::create_directories(photos);
    makeCameraJpeg(photos / "camera.jpg");
    makeTiff(photos / "scan.tif");
    // A fixed modification time on the source, checked again on the output.
    const auto takenAt = fs::file_time_type(std::chrono::seconds(1577934245));
    fs::last_write_time(photos / "camera.jpg", takenAt);

    // The droplet runs with no display and reads "1" on its standard input as the answer to its
    // prompt; 2>&1 sends its messages into dropped.text for the failure reports.
    Output dropped = run("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen " +
                             quoted(droplet / "AppRun") + " " + quoted(photos) + " 2>&1",
                         "1\n");
    ASSERT_EQ(dropped.status, 0) << dropped.text;

    // Each output sits beside its source, with the source's stem and the format's extension.
    const fs::path camera = photos / (std::string("camera.") + c.extension);
    const fs::path scan = photos / (std::string("scan.") + c.extension);
    ASSERT_TRUE(fs::exists(camera)) << dropped.text;
    ASSERT_TRUE(fs::exists(scan)) << dropped.text;
    // Upright and within 800 pixels, as the outside readers see it.
    EXPECT_EQ(run("vipsheader -f width " + quoted(camera)).text, "600");
    EXPECT_EQ(run("vipsheader -f height " + quoted(camera)).text, "800");
    EXPECT_EQ(run("vipsheader -f width " + quoted(scan)).text, "800");
    EXPECT_EQ(run("vipsheader -f height " + quoted(scan)).text, "400");
    EXPECT_EQ(fs::last_write_time(camera), takenAt);
    for (const fs::path& out : {camera, scan}) {
      EXPECT_EQ(tag(out, "MIMEType"), c.mimeType) << out;
      EXPECT_EQ(tag(out, "Artist"), "Ann Lee") << out;
      EXPECT_EQ(tag(out, "Copyright"), "(c) Ann") << out;
    }
    EXPECT_EQ(tag(camera, "Make"), "Camera");
    EXPECT_EQ(tag(camera, "Orientation"), "Horizontal (normal)");
    if (c.keepsProfile) {
      EXPECT_EQ(tag(camera, "ProfileDescription"), tag(photos / "camera.jpg", "ProfileDescription"));
    }
    // Only WebP is also checked at the container level: canvas size, EXIF chunk and ICC profile
    // chunk.
    if (std::string(c.format) == "webp") {
      Output info = run(std::string(WEBPINFO_PATH) + " " + quoted(camera));
      EXPECT_EQ(info.status, 0) << info.text;
      EXPECT_NE(info.text.find("Canvas size 600 x 800"), std::string::npos) << info.text;
      EXPECT_NE(info.text.find("Chunk EXIF"), std::string::npos) << info.text;
      EXPECT_NE(info.text.find("Chunk ICCP"), std::string::npos) << info.text;
    }
  }
  // Reached only when no ASSERT ended the test early.
  fs::remove_all(root);
}

}  // namespace
}  // namespace lensbrook::endtoend

int main(int argc, char** argv) {
  // vips must be started before any test builds an image.
  if (VIPS_INIT(argv[0])) return 1;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
