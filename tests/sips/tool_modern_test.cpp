// WebP, AVIF, HEIC and JPEG XL out of the built tool, read back by exiftool and libvips.
#include "tool_fixture.h"

namespace lensbrook::sips::testing {
namespace {

using Args = std::vector<std::string>;

const std::string kArtist = "Zoë Lind (studio)";

// The bytes of a libvips field of the image at `file`, "" when absent or unreadable.
std::string blobOf(const std::string& file, const char* field) {
  VipsImage* image = vips_image_new_from_file(file.c_str(), nullptr);
  if (!image) {
    vips_error_clear();
    return "";
  }
  const void* data = nullptr;
  std::size_t size = 0;
  std::string bytes;
  if (vips_image_get_typeof(image, field) && vips_image_get_blob(image, field, &data, &size) == 0) {
    bytes.assign(static_cast<const char*>(data), size);
  }
  g_object_unref(image);
  return bytes;
}

bool hasAlpha(const std::string& file) {
  VipsImage* image = vips_image_new_from_file(file.c_str(), nullptr);
  if (!image) return false;
  bool alpha = vips_image_hasalpha(image);
  g_object_unref(image);
  return alpha;
}

class ModernFormats : public SipsTool {
 protected:
  // A photo with an ICC profile (libvips' sRGB), EXIF and XMP texts, turned by orientation 6.
  std::string makePhoto(const std::string& name) const {
    VipsImage* plain = vips_image_new_from_file(makeNoise("plain-" + name + ".png").c_str(), nullptr);
    VipsImage* profiled = nullptr;
    EXPECT_EQ(vips_icc_transform(plain, &profiled, "srgb", "input_profile", "srgb", nullptr), 0) << vips_error_buffer();
    std::string file = path(name);
    EXPECT_EQ(vips_image_write_to_file(profiled, file.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(plain);
    g_object_unref(profiled);
    EXPECT_EQ(exiftool({"-q", "-overwrite_original", "-Orientation#=6", "-Copyright=Old", "-XMP-dc:Rights=Old",
                        "-Make=Camera Co", file})
                  .status,
              0);
    return file;
  }
};

struct FormatCase {
  const char* name;
  const char* mimeType;  // as exiftool names it
  bool keepsProfile;  // the very bytes; JPEG XL is written in sRGB instead
};

constexpr FormatCase kFormats[] = {
    {"webp", "image/webp", true},
    {"avif", "image/avif", true},
    {"heic", "image/heic", true},
    {"jxl", "image/jxl", false},
};

// Turned upright, sized, with the texts set and the other tags kept, and the profile where the
// format keeps it.
TEST_F(ModernFormats, ConversionKeepsSizeTextsAndProfile) {
  std::string photo = makePhoto("photo.jpg");
  std::string profile = blobOf(photo, VIPS_META_ICC_NAME);
  ASSERT_FALSE(profile.empty());
  for (const FormatCase& format : kFormats) {
    SCOPED_TRACE(format.name);
    std::string out = path(std::string("out.") + format.name);
    ToolRun run = sips({"-s", "artist", kArtist, "--resampleWidth", "90", "-s", "format", format.name, photo, "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(exifTag(out, "File:MIMEType"), format.mimeType);
    // Orientation 6 turned a 200 x 150 picture upright: 150 x 200, then 90 wide.
    EXPECT_EQ(sizeOf(out), std::pair(90, 120));
    EXPECT_EQ(sips({"-g", "pixelWidth", "-g", "pixelHeight", out}).out,
              out + "\n  pixelWidth: 90\n  pixelHeight: 120\n");
    EXPECT_EQ(exifTag(out, "EXIF:Artist"), kArtist);
    EXPECT_EQ(exifTag(out, "EXIF:Copyright"), "Old");
    EXPECT_EQ(exifTag(out, "EXIF:Make"), "Camera Co");
    EXPECT_EQ(exifTag(out, "XMP:Rights"), "Old");
    EXPECT_EQ(exifTag(out, "EXIF:Orientation"), "Horizontal (normal)");
    if (format.keepsProfile) {
      EXPECT_EQ(blobOf(out, VIPS_META_ICC_NAME), profile);
    }
  }
}

TEST_F(ModernFormats, TransparencyIsKept) {
  std::string photo = makeImage("photo.png");
  for (const FormatCase& format : kFormats) {
    std::string out = path(std::string("padded.") + format.name);
    ToolRun run = sips({"-p", "60", "80", "-s", "format", format.name, photo, "--out", out});
    ASSERT_EQ(run.status, 0) << format.name << run.err;
    EXPECT_TRUE(hasAlpha(out)) << format.name;
    // AVIF and HEIC code alpha lossily too.
    EXPECT_LE(pixel(out, 0, 0).a, 8) << format.name;
    EXPECT_GE(pixel(out, 40, 30).a, 247) << format.name;
  }
}

// Lower quality is fewer bytes; best is lossless where the encoder can be, and else the highest.
TEST_F(ModernFormats, QualityWordsReachTheEncoders) {
  std::string noise = makeNoise("noise.png");
  for (const FormatCase& format : kFormats) {
    SCOPED_TRACE(format.name);
    std::uintmax_t previous = 0;
    for (const char* quality : {"low", "normal", "high", "best"}) {
      std::string out = path(std::string(quality) + "." + format.name);
      ToolRun run = sips({"-s", "format", format.name, "-s", "formatOptions", quality, noise, "--out", out});
      ASSERT_EQ(run.status, 0) << quality << run.err;
      std::uintmax_t size = std::filesystem::file_size(out);
      EXPECT_GT(size, previous) << quality;
      previous = size;
    }
  }
  for (const char* lossless : {"webp", "jxl"}) {
    EXPECT_EQ(decoded(path(std::string("best.") + lossless)), decoded(noise)) << lossless;
  }
}

// Texts-only recipes: the image data of WebP, JPEG XL and HEIF files is left as it was.
TEST_F(ModernFormats, TextsOnlyRecipes) {
  std::string photo = makePhoto("photo.jpg");
  std::string webp = path("photo.webp");
  std::string heic = path("photo.heic");
  ASSERT_EQ(sips({"-s", "format", "webp", photo, "--out", webp}).status, 0);
  ASSERT_EQ(sips({"-s", "format", "heic", photo, "--out", heic}).status, 0);
  std::string before = readBytes(webp);
  std::string pixels = decoded(webp);
  std::size_t bitstream = before.find("VP8 ");
  ASSERT_NE(bitstream, std::string::npos);

  ToolRun run = runProgram(SIPS_TOOL_PATH, {"-s", "artist", kArtist, "-d", "copyright", webp}, {"LD_DEBUG=files"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("libvips"), std::string::npos) << "a texts edit of a WebP decoded it";
  std::string after = readBytes(webp);
  std::size_t moved = after.find("VP8 ");
  ASSERT_NE(moved, std::string::npos);
  std::uint32_t length = std::uint8_t(before[bitstream + 4]) | std::uint8_t(before[bitstream + 5]) << 8 |
                         std::uint8_t(before[bitstream + 6]) << 16 | std::uint32_t(std::uint8_t(before[bitstream + 7])) << 24;
  EXPECT_EQ(after.substr(moved, 8 + length), before.substr(bitstream, 8 + length));
  EXPECT_EQ(decoded(webp), pixels);
  EXPECT_EQ(exifTag(webp, "EXIF:Artist"), kArtist);
  EXPECT_EQ(exifTag(webp, "EXIF:Copyright"), "");
  EXPECT_EQ(exifTag(webp, "XMP:Rights"), "");
  EXPECT_EQ(blobOf(webp, VIPS_META_ICC_NAME), blobOf(photo, VIPS_META_ICC_NAME));
  ASSERT_EQ(exiftool({"-validate", "-warning", "-a", webp}).out.find("Warning"), std::string::npos);

  // A JPEG XL code stream is wrapped in a container once, and its bytes are never touched.
  std::string jxl = path("photo.jxl");
  ASSERT_EQ(sips({"-d", "artist", "-s", "format", "jxl", photo, "--out", jxl}).status, 0);
  std::string stream = readBytes(jxl);
  std::string jxlPixels = decoded(jxl);
  ASSERT_EQ(sips({"-s", "artist", kArtist, "-d", "copyright", jxl}).status, 0);
  ASSERT_EQ(sips({"-s", "description", "Twice", jxl}).status, 0);
  EXPECT_NE(readBytes(jxl).find(stream.substr(stream.find("jxlc") + 4)), std::string::npos);
  EXPECT_EQ(decoded(jxl), jxlPixels);
  EXPECT_EQ(exifTag(jxl, "EXIF:Artist"), kArtist);
  EXPECT_EQ(exifTag(jxl, "EXIF:ImageDescription"), "Twice");
  EXPECT_EQ(exifTag(jxl, "EXIF:Copyright"), "");
  EXPECT_EQ(exifTag(jxl, "XMP:Rights"), "");
  EXPECT_EQ(exifTag(jxl, "EXIF:Make"), "Camera Co");

  std::string heicPixels = decoded(heic);
  run = sips({"-s", "artist", kArtist, "-d", "copyright", heic});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(decoded(heic), heicPixels);
  EXPECT_EQ(sizeOf(heic), std::pair(150, 200));
  EXPECT_EQ(exifTag(heic, "File:FileType"), "HEIC");
  EXPECT_EQ(exifTag(heic, "EXIF:Artist"), kArtist);
  EXPECT_EQ(exifTag(heic, "EXIF:Copyright"), "");
  EXPECT_EQ(exifTag(heic, "EXIF:Make"), "Camera Co");
  EXPECT_EQ(exifTag(heic, "XMP:Creator"), kArtist);
  EXPECT_EQ(exifTag(heic, "XMP:Rights"), "");
  EXPECT_EQ(blobOf(heic, VIPS_META_ICC_NAME), blobOf(photo, VIPS_META_ICC_NAME));
}

// A HEIF file's metadata items are replaced in place: its pictures stay as they were, a removed
// text is gone from the file's bytes, and a file laid out otherwise is encoded anew instead.
TEST_F(ModernFormats, TextsOnlyEditsOfHeifFiles) {
  const std::string kErased = "Erased copyright (c) 1999";
  std::string photo = makePhoto("photo.jpg");
  struct Case {
    const char* name;
    std::string file;
    bool lossless;
  };
  std::vector<Case> cases;
  for (const char* format : {"heic", "avif"}) {
    std::string file = path(std::string("photo.") + format);
    ASSERT_EQ(sips({"-s", "copyright", kErased, "-s", "format", format, photo, "--out", file}).status, 0);
    cases.push_back({format, file, true});
  }
  std::string bare = path("bare.heic");  // no metadata items, nor references, to begin with
  ASSERT_EQ(sips({"-s", "format", "heic", makeNoise("noise.png"), "--out", bare}).status, 0);
  cases.push_back({"heic without metadata", bare, true});
  std::string boxed = path("boxed.heic");  // a top-level box this does not know
  writeBytes(boxed, readBytes(cases[0].file) + std::string("\0\0\0\x0cuuidabcd", 12));
  cases.push_back({"heic with a box of unknown layout", boxed, false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pixels = decoded(c.file);
    ASSERT_FALSE(pixels.empty());
    auto size = sizeOf(c.file);
    ToolRun run = sips({"-s", "artist", kArtist, "-d", "copyright", "-s", "description", "Now", c.file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decoded(c.file) == pixels, c.lossless);
    EXPECT_EQ(sizeOf(c.file), size);
    EXPECT_EQ(exifTag(c.file, "EXIF:Artist"), kArtist);
    EXPECT_EQ(exifTag(c.file, "EXIF:ImageDescription"), "Now");
    EXPECT_EQ(exifTag(c.file, "EXIF:Copyright"), "");
    if (c.file != bare) {
      EXPECT_EQ(exifTag(c.file, "EXIF:Make"), "Camera Co");
      EXPECT_EQ(exifTag(c.file, "XMP:Creator"), kArtist);
      EXPECT_EQ(exifTag(c.file, "XMP:Rights"), "");
    }
    EXPECT_EQ(readBytes(c.file).find(kErased), std::string::npos);
    EXPECT_EQ(exiftool({"-validate", "-warning", "-a", c.file}).out.find("Warning"), std::string::npos);
    if (!c.lossless) continue;
    // The same edit again leaves the file as it is: the last edit's data gives way, nothing grows.
    std::string once = readBytes(c.file);
    ASSERT_EQ(sips({"-s", "artist", kArtist, "-d", "copyright", "-s", "description", "Now", c.file}).status, 0);
    EXPECT_EQ(readBytes(c.file), once);
  }
}

// The EXIF and XMP of HEIF sources reach every result that holds them, with the texts edited,
// though exiv2 misreads these files and libvips drops XMP packets such as exiv2's and exiftool's.
TEST_F(ModernFormats, MetadataOfHeifSourcesIsKept) {
  std::string photo = makePhoto("photo.jpg");
  for (const char* source : {"heic", "avif"}) {
    std::string heif = path(std::string("phone.") + source);
    ASSERT_EQ(sips({"-s", "format", source, photo, "--out", heif}).status, 0);
    ASSERT_EQ(exifTag(heif, "XMP:Rights"), "Old") << source;
    for (const char* format : {"jpeg", "png", "tiff", "webp", "avif", "jxl"}) {
      SCOPED_TRACE(std::string(source) + " to " + format);
      std::string out = path(std::string("from-") + source + "." + format);
      ToolRun run = sips({"-s", "description", "Edited", "-s", "format", format, heif, "--out", out});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(exifTag(out, "EXIF:Make"), "Camera Co");
      EXPECT_EQ(exifTag(out, "EXIF:Copyright"), "Old");
      EXPECT_EQ(exifTag(out, "EXIF:ImageDescription"), "Edited");
      EXPECT_EQ(exifTag(out, "XMP:Rights"), "Old");
      EXPECT_EQ(exifTag(out, "XMP:Description"), "Edited");
      EXPECT_EQ(exifTag(out, "XMP:MIMEType"), "") << "exiv2's QuickTime guesses";
    }
  }
}

}  // namespace
}  // namespace lensbrook::sips::testing
