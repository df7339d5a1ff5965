// Multi-page files keep every page through every operation where the output holds pages, with
// their delays and loop count; a format of one page gets the first, never in place of the source.
#include <fstream>

#include "tool_fixture.h"

namespace lensbrook::sips::testing {
namespace {

using Args = std::vector<std::string>;

constexpr int kPages = 3;
constexpr int kWidth = 40, kHeight = 30;

// Page i is grey with a 4 x 4 marker at its top-left corner in the colour of that page.
const Rgb kMarkers[kPages] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

class SipsPages : public SipsTool {
 protected:
  // The same names are written again and again; libvips must not answer from its cache.
  void SetUp() override {
    SipsTool::SetUp();
    vips_cache_set_max(0);
  }

  // A file of kPages pages, with delays of 100, 200 and 300 ms and a loop count of 5.
  std::string makePages(const std::string& name) const {
    std::vector<VipsImage*> pages;
    for (const Rgb& marker : kMarkers) {
      VipsImage* black = nullptr;
      VipsImage* grey = nullptr;
      EXPECT_EQ(vips_black(&black, kWidth, kHeight, "bands", 3, nullptr), 0);
      EXPECT_EQ(vips_linear1(black, &grey, 1, 128, "uchar", TRUE, nullptr), 0);
      VipsImage* page = vips_image_copy_memory(grey);
      double ink[] = {double(marker.r), double(marker.g), double(marker.b)};
      EXPECT_EQ(vips_draw_rect(page, ink, 3, 0, 0, 4, 4, "fill", TRUE, nullptr), 0);
      pages.push_back(page);
      g_object_unref(black);
      g_object_unref(grey);
    }
    VipsImage* strip = nullptr;
    EXPECT_EQ(vips_arrayjoin(pages.data(), &strip, kPages, "across", 1, nullptr), 0);
    VipsImage* tagged = nullptr;
    EXPECT_EQ(vips_copy(strip, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr), 0);
    vips_image_set_int(tagged, VIPS_META_PAGE_HEIGHT, kHeight);
    int delays[kPages] = {100, 200, 300};
    vips_image_set_array_int(tagged, "delay", delays, kPages);
    vips_image_set_int(tagged, "loop", 5);
    std::string file = path(name);
    EXPECT_EQ(vips_image_write_to_file(tagged, file.c_str(), nullptr), 0) << vips_error_buffer();
    for (VipsImage* image : pages) g_object_unref(image);
    g_object_unref(strip);
    g_object_unref(tagged);
    return file;
  }

  // What ImageMagick sees: one "WxH delay" line per page, the size of its canvas.
  std::string pagesAsSeen(const std::string& file) const {
    return runProgram(IDENTIFY_PATH, {"-format", "%Wx%H %T\n", file}).out;
  }

  Rgb pixelOfPage(const std::string& file, int page, int x, int y) const {
    VipsImage* image = vips_image_new_from_file(file.c_str(), "page", page, nullptr);
    Rgb rgb{-1, -1, -1, -1};
    double* values = nullptr;
    int n = 0;
    if (image && vips_getpoint(image, &values, &n, x, y, nullptr) == 0 && n >= 3) {
      rgb = {int(values[0]), int(values[1]), int(values[2]), 255};
      g_free(values);
    }
    if (image) g_object_unref(image);
    vips_error_clear();
    return rgb;
  }
};

bool near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
}

struct PagesCase {
  const char* source;
  Args recipe;
  const char* result;  // under the test folder; the source itself when it is the same name
  std::string seen;    // identify's lines for the result
  int markerX, markerY;  // where each page's marker is afterwards
};

TEST_F(SipsPages, EveryPageIsKeptThroughEveryOperation) {
  const std::string gifPages = "40x30 10\n40x30 20\n40x30 30\n";
  const std::string tiffPages = "40x30 0\n40x30 0\n40x30 0\n";
  const PagesCase cases[] = {
      {"a.tif", {"-f", "horizontal"}, "a.tif", tiffPages, 38, 1},
      {"a.tif", {"-f", "vertical"}, "a.tif", tiffPages, 1, 28},
      {"a.gif", {"-f", "horizontal"}, "a.gif", gifPages, 38, 1},
      {"a.gif", {"-r", "90"}, "a.gif", "30x40 10\n30x40 20\n30x40 30\n", 28, 1},
      {"a.gif", {"-r", "180"}, "a.gif", gifPages, 38, 28},
      {"a.gif", {"--resampleWidth", "20"}, "a.gif", "20x15 10\n20x15 20\n20x15 30\n", 0, 0},
      {"a.tif", {"-z", "15", "20"}, "a.tif", "20x15 0\n20x15 0\n20x15 0\n", 0, 0},
      {"a.gif", {"-c", "20", "30"}, "a.gif", "30x20 10\n30x20 20\n30x20 30\n", -1, -1},
      {"a.gif", {"-p", "50", "60"}, "a.gif", "60x50 10\n60x50 20\n60x50 30\n", 11, 11},
      {"a.gif", {"-s", "format", "tiff", "--out", "{dir}/b.tif"}, "b.tif", tiffPages, 1, 1},
      {"a.tif", {"-s", "format", "gif", "--out", "{dir}/b.gif"}, "b.gif", "40x30 0\n40x30 0\n40x30 0\n", 1, 1},
      {"a.gif", {"-s", "format", "webp", "--out", "{dir}/b.webp"}, "b.webp", gifPages, 1, 1},
      {"a.gif", {"-r", "90", "-s", "format", "webp", "--out", "{dir}/b.webp"}, "b.webp", "30x40 10\n30x40 20\n30x40 30\n",
       28, 1},
      {"a.gif", {"-s", "artist", "Pages", "-f", "horizontal"}, "a.gif", gifPages, 38, 1},
      {"a.tif", {"-s", "artist", "Pages", "-f", "horizontal"}, "a.tif", tiffPages, 38, 1},
  };
  for (const auto& c : cases) {
    std::string label = std::string(c.source) + " " + ::testing::PrintToString(c.recipe);
    std::string source = makePages(c.source);
    Args args;
    for (const std::string& arg : c.recipe) args.push_back(arg.starts_with("{dir}") ? dir_.string() + arg.substr(5) : arg);
    args.insert(args.end() - (c.recipe.size() > 1 && c.recipe[c.recipe.size() - 2] == "--out" ? 2 : 0), source);
    ToolRun run = sips(args);
    ASSERT_EQ(run.status, 0) << label << run.err;
    EXPECT_EQ(run.err, "") << label;
    std::string result = path(c.result);
    EXPECT_EQ(pagesAsSeen(result), c.seen) << label;
    if (c.markerX >= 0) {
      for (int page = 0; page < kPages; ++page) {
        EXPECT_TRUE(near(pixelOfPage(result, page, c.markerX, c.markerY), kMarkers[page])) << label << " page " << page;
      }
    }
    if (c.recipe[0] == "-s" && c.recipe[1] == "artist") {
      EXPECT_EQ(exifTag(result, c.source == std::string("a.gif") ? "XMP-dc:Creator" : "EXIF:Artist"), "Pages") << label;
    }
    std::filesystem::remove(result);
    std::filesystem::remove(source);
  }
}

// Loop count and delays as stored in the GIF itself, and in a WebP made from it, read by libvips.
TEST_F(SipsPages, AnAnimationKeepsItsLoopCount) {
  std::string gif = makePages("a.gif");
  ASSERT_EQ(sips({"-r", "90", gif}).status, 0);
  ASSERT_EQ(sips({"-s", "format", "webp", gif, "--out", path("a.webp")}).status, 0);
  for (const std::string& file : {gif, path("a.webp")}) {
    VipsImage* image = vips_image_new_from_file(file.c_str(), nullptr);
    ASSERT_NE(image, nullptr) << file;
    int loop = -1;
    EXPECT_EQ(vips_image_get_int(image, "loop", &loop), 0) << file;
    EXPECT_EQ(loop, 5) << file;
    EXPECT_EQ(vips_image_get_n_pages(image), kPages) << file;
    g_object_unref(image);
  }
}

// A format of one page takes the first: never in place of the source, whose other pages would be
// lost; elsewhere with a note that says so.
TEST_F(SipsPages, AOnePageFormatTakesTheFirstPageOnlyBesideTheSource) {
  for (const char* name : {"a.gif", "a.tif"}) {
    std::string source = makePages(name);
    std::string original = readBytes(source);
    ToolRun inPlace = sips({"-s", "format", "jpeg", source});
    EXPECT_NE(inPlace.status, 0) << name;
    EXPECT_EQ(inPlace.err, "Error: " + source +
                               ": it has 3 pages and jpeg files hold one; write it elsewhere with --out to keep its first page\n");
    EXPECT_TRUE(readBytes(source) == original) << name;

    ToolRun beside = sips({"-f", "horizontal", "-s", "format", "png", source, "--out", path("first.png")});
    ASSERT_EQ(beside.status, 0) << name << beside.err;
    EXPECT_EQ(beside.err, "Note: " + source + ": png files hold one page; wrote the first of 3\n");
    EXPECT_EQ(pagesAsSeen(path("first.png")), "40x30 0\n") << name;
    EXPECT_TRUE(near(pixel(path("first.png"), 38, 1), kMarkers[0])) << name;
    EXPECT_TRUE(readBytes(source) == original) << name;
    std::filesystem::remove(path("first.png"));
    std::filesystem::remove(source);
  }
}

// JPEG 2000 files list their resolution levels as pages; they are one picture and convert as one.
TEST_F(SipsPages, ResolutionLevelsAreNotPages) {
  std::string jp2 = path("photo.jp2");
  ASSERT_EQ(sips({"-s", "format", "jp2", makeImage("photo.png"), "--out", jp2}).status, 0);
  for (const char* format : {"jpeg", "tiff"}) {
    ToolRun run = sips({"-s", "format", format, jp2, "--out", path(std::string("out.") + format)});
    EXPECT_EQ(run.status, 0) << format << run.err;
    EXPECT_EQ(run.err, "") << format;
    EXPECT_EQ(pagesAsSeen(path(std::string("out.") + format)), "60x40 0\n") << format;
  }
}

}  // namespace
}  // namespace lensbrook::sips::testing
