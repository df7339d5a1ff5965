// The size probe answers from the file's first bytes without libvips; its answers must be the
// ones libvips gives (upright size, or an error where libvips cannot open the file).
#include <functional>

#include "sips/formats.h"
#include "sips/header_reader.h"
#include "sips/qtif.h"
#include "tool_fixture.h"

namespace lensbrook::sips::testing {
namespace {

// The bytes libvips decodes for `file`: the JPEG inside a QuickTime image, else the file.
std::string decodedBytes(const std::string& file) {
  std::string bytes = readBytes(file);
  // Anything that is not a QuickTime image goes to libvips unchanged.
  if (sniffFormat(bytes) != Format::Qtif) return bytes;
  auto image = readQtif(bytes);
  // An unreadable QuickTime image gives empty bytes, which libvips then fails to open, so its
  // expected size is nullopt.
  return image ? image->jpeg : "";
}

// The upright size libvips reports, or nullopt when it cannot open the bytes.
std::optional<PixelSize> libvipsSize(const std::string& bytes) {
  // The empty option string asks for no load options; a null image means libvips refused the
  // bytes.
  VipsImage* image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
  if (!image) {
    // Clears the libvips error buffer so a refusal here leaves no message behind for later cases.
    vips_error_clear();
    return std::nullopt;
  }
  PixelSize size{image->Xsize, image->Ysize};
  // libvips reports true for orientations that swap the axes, so width and height are exchanged to
  // give the upright size.
  if (vips_image_get_orientation_swap(image)) size = {image->Ysize, image->Xsize};
  g_object_unref(image);
  return size;
}

// Sets the value of the EXIF orientation entry written by libvips, in either byte order.
std::string withOrientationValue(std::string bytes, int value) {
  for (std::string_view entry : {std::string_view("\x12\x01\x03\x00\x01\x00\x00\x00", 8),
                                 std::string_view("\x01\x12\x00\x03\x00\x00\x00\x01", 8)}) {
    std::size_t at = bytes.find(entry);
    if (at == std::string::npos) continue;
    bool little = entry[0] == '\x12';
    // The value field starts right after the eight matched bytes; in little-endian order its low
    // byte comes first, otherwise second.
    bytes[at + 8 + (little ? 0 : 1)] = char(value);
    return bytes;
  }
  // No entry found fails the test, and the bytes come back unchanged.
  ADD_FAILURE() << "no orientation entry";
  return bytes;
}

// Builds a PNG signature, an IHDR chunk with the given width and height and a correct CRC, then
// the start of an image data chunk. This lets a header claim sizes no real image needs.
std::string pngWithHeader(std::uint32_t width, std::uint32_t height) {
  std::string ihdr = "IHDR";
  for (std::uint32_t v : {width, height}) {
    for (int shift : {24, 16, 8, 0}) ihdr.push_back(char((v >> shift) & 0xff));
  }
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  // Computes CRC-32 bit by bit over the chunk type and data, with the reflected polynomial and
  // all-ones start and finish that PNG uses.
  std::uint32_t crc = 0xffffffffu;
  for (char c : ihdr) {
    crc ^= std::uint8_t(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xffffffffu;
  // The length field 13 covers the width, the height and the five bytes appended above.
  std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
  png += ihdr;
  for (int shift : {24, 16, 8, 0}) png.push_back(char((crc >> shift) & 0xff));
  return png + std::string("\x00\x00\x00\x00IDAT\x35\xaf\x06\x1e", 12);
}

// `heif` with its pixel information property made into another of `type` whose first byte is
// `value`: a transform that libheif applies (the rest of the old body is left over, which it skips).
std::string withProperty(std::string heif, std::string_view type, char value) {
  // The first "pixi" found is renamed in place, so no box size changes and the old body stays as
  // padding.
  std::size_t at = heif.find("pixi");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no pixi property";
    return heif;
  }
  heif.replace(at, 4, type);
  heif[at + 4] = value;
  return heif;
}

TEST_F(SipsTool, TheSizeProbeAnswersAsLibvipsDoes) {
  std::string jpeg = readBytes(makeImage("plain.jpg"));
  // The start of the scan lets cases cut the JPEG just before it or 40 bytes inside it.
  std::size_t scan = jpeg.find("\xff\xda");
  ASSERT_NE(scan, std::string::npos);
  std::string turned = readBytes(makeImage("turned.jpg", 6));
  std::string png = readBytes(makeImage("plain.png"));
  std::string heic = readBytes(makeImage("plain.heic"));

  struct Case {
    const char* name;
    std::function<std::string()> make;  // returns the file's path
    bool fast;                          // whether the header reader answers without libvips
  };
  // Files are made lazily, inside the loop and its SCOPED_TRACE, so a failure names its case.
  auto image = [&](const char* name, int orientation = 1) {
    return [this, name, orientation] { return makeImage(name, orientation); };
  };
  auto bytes = [&](const char* name, std::string content) {
    return [this, name, content] {
      writeBytes(path(name), content);
      return path(name);
    };
  };
  auto qtif = [this] {
    std::string out = path("image.qtif");
    // The QuickTime image comes from the tool itself, wrapping a JPEG with orientation 8.
    EXPECT_EQ(sips({"-s", "format", "qtif", makeImage("for-qtif.jpg", 8), "--out", out}).status, 0);
    return out;
  };
  auto webpWithAlpha = [this] {
    std::string out = path("alpha.webp");
    EXPECT_EQ(sips({"-p", "50", "70", "-s", "format", "webp", makeImage("for-alpha.png"), "--out", out}).status, 0);
    return out;
  };
  auto jxlContainer = [this] {
    std::string out = path("container.jxl");
    EXPECT_EQ(sips({"-s", "artist", "Ann", "-s", "format", "jxl", makeImage("for-jxl.png"), "--out", out}).status, 0);
    return out;
  };
  std::string jxl = readBytes(makeImage("plain.jxl"));
  std::string badCrc = png;
  // Byte 29 is the first IHDR CRC byte, at 8 signature + 4 length + 4 type + 13 data bytes, so the
  // CRC no longer matches.
  badCrc[29] ^= 0x5a;
  // For names with a bracketed suffix, the returned text begins with the file's path, and substr
  // keeps just that path.
  const Case cases[] = {
      {"jpeg", image("o1.jpg"), true},
      {"jpeg mirrored", image("o2.jpg", 2), true},
      {"jpeg upside down", image("o3.jpg", 3), true},
      {"jpeg flipped", image("o4.jpg", 4), true},
      {"jpeg transposed", image("o5.jpg", 5), true},
      {"jpeg turned right", image("o6.jpg", 6), true},
      {"jpeg transversed", image("o7.jpg", 7), true},
      {"jpeg turned left", image("o8.jpg", 8), true},
      {"progressive jpeg", [this] { return makeImage("progressive.jpg[interlace]").substr(0, path("progressive.jpg").size()); }, true},
      {"jpeg cut inside its scan", bytes("cut-scan.jpg", jpeg.substr(0, scan + 40)), true},
      {"qtif", qtif, true},
      {"png", image("o1.png"), true},
      {"png claiming 100000 x 100000", bytes("claims.png", pngWithHeader(100000, 100000)), true},
      {"png claiming 2000000 wide", bytes("wide.png", pngWithHeader(2000000, 10)), false},
      {"jpeg orientation 0", bytes("o0.jpg", withOrientationValue(turned, 0)), false},
      {"jpeg orientation 9", bytes("o9.jpg", withOrientationValue(turned, 9)), false},
      {"jpeg cut before its scan", bytes("cut.jpg", jpeg.substr(0, scan)), false},
      {"png with a damaged header", bytes("crc.png", badCrc), false},
      {"png without image data", bytes("short.png", png.substr(0, 33)), false},
      {"empty file named .jpg", bytes("empty.jpg", ""), false},
      {"text named .jpg", bytes("text.jpg", "not an image at all\n"), false},
      {"webp lossy", image("o1.webp"), true},
      {"webp lossless", [this] { return makeImage("lossless.webp[lossless]").substr(0, path("lossless.webp").size()); }, true},
      {"webp extended, with alpha", webpWithAlpha, true},
      {"webp turned right by its EXIF", image("o6.webp", 6), true},
      {"webp cut in its header", bytes("cut.webp", readBytes(makeImage("whole.webp")).substr(0, 26)), false},
      {"avif", image("o1.avif"), true},
      {"heic", image("o1.heic"), true},
      {"heic turned a quarter", bytes("irot1.heic", withProperty(heic, "irot", 1)), true},
      {"heic turned half", bytes("irot2.heic", withProperty(heic, "irot", 2)), true},
      {"heic turned three quarters", bytes("irot3.heic", withProperty(heic, "irot", 3)), true},
      {"heic mirrored", bytes("imir.heic", withProperty(heic, "imir", 1)), true},
      {"heic cropped by a clean aperture", bytes("clap.heic", withProperty(heic, "clap", 0)), false},
      {"heic cut inside its metadata", bytes("cut.heic", readBytes(makeImage("whole.heic")).substr(0, 200)), false},
      {"mp4 video", bytes("video.heic", std::string("\0\0\0\x14", 4) + "ftypisom" + std::string(4, '\0') + "mp41"), false},
      {"jxl", image("o1.jxl"), true},
      {"jxl in a container, after its metadata", jxlContainer, true},
      {"jxl lossless", [this] { return makeImage("lossless.jxl[lossless]").substr(0, path("lossless.jxl").size()); }, false},
      {"jxl cut after its headers, shorter than libvips' signature check", bytes("cut.jxl", jxl.substr(0, 11)), false},
      {"jxl cut after its headers", bytes("cut12.jxl", jxl.substr(0, 12)), true},
      {"gif", image("o1.gif"), false},
      {"tiff turned right", image("o6.tif", 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = c.make();
    std::string decoded = decodedBytes(file);
    std::optional<PixelSize> expected = libvipsSize(decoded);
    // Only the first kHeaderBytes are given to the reader, showing that it answers from the head
    // alone.
    std::optional<PixelSize> fast = readUprightSize(std::string_view(decoded).substr(0, kHeaderBytes));
    EXPECT_EQ(fast.has_value(), c.fast);
    if (fast) {
      // Where the reader answers, the answer must match libvips, orientation included.
      EXPECT_EQ(fast, expected);
    }

    // Every case also goes through the tool, whether or not the reader answered, and must print
    // exactly libvips' size or fail.
    ToolRun probe = sips({"-g", "pixelHeight", "-g", "pixelWidth", file});
    if (expected) {
      EXPECT_EQ(probe.status, 0) << probe.err;
      EXPECT_EQ(probe.out, file + "\n  pixelHeight: " + std::to_string(expected->height) +
                               "\n  pixelWidth: " + std::to_string(expected->width) + "\n");
    } else {
      EXPECT_EQ(probe.status, 1);
      EXPECT_EQ(probe.out, "");
      EXPECT_EQ(probe.err.rfind("Error: " + file + ": ", 0), 0u) << probe.err;
    }
  }
}

// JPEG XL headers that libjxl refuses (writing lines of its own to standard error, so the tool's
// error line is not the first) are left to it.
TEST_F(SipsTool, TheSizeProbeLeavesDamagedJxlHeadersToLibvips) {
  std::string jxl = readBytes(makeImage("plain.jxl"));
  std::string container = path("container.jxl");
  ASSERT_EQ(sips({"-s", "artist", "Ann", "-s", "format", "jxl", makeImage("boxes.png"), "--out", container}).status, 0);
  std::string boxes = readBytes(container);
  // After the 12-byte signature box come the file type box's size and then its type at byte 16.
  // That box is 20 bytes long, so bytes 12 to 32 are removed below.
  ASSERT_EQ(boxes.substr(16, 8), "ftypjxl ");
  const std::pair<const char*, std::string> cases[] = {
      {"padding after the headers set", jxl.substr(0, 3) + std::string(9, '\xff')},
      {"cut in its size", jxl.substr(0, 2) + std::string(10, '\xff')},
      {"container without a file type", boxes.substr(0, 12) + boxes.substr(32)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // Both libvips and the reader refuse these bytes. The tool's error line is looked for anywhere
    // in the output, because libjxl writes its own lines first.
    EXPECT_EQ(libvipsSize(bytes), std::nullopt);
    EXPECT_EQ(readUprightSize(bytes), std::nullopt);
    std::string file = path("damaged.jxl");
    writeBytes(file, bytes);
    ToolRun probe = sips({"-g", "pixelWidth", file});
    EXPECT_EQ(probe.status, 1);
    EXPECT_NE(probe.err.find("Error: " + file + ": "), std::string::npos) << probe.err;
  }
}

// Several files in one run keep their order, whether or not each is one the reader answers.
TEST_F(SipsTool, TheSizeProbeOfSeveralFilesKeepsTheirOrder) {
  std::string jpeg = makeImage("a.jpg", 6), tiff = makeImage("b.tif");
  // The JPEG with orientation 6 reports 40 and the plain TIFF 60, so the turn is applied per file.
  std::string expected = jpeg + "\n  pixelWidth: 40\n" + tiff + "\n  pixelWidth: 60\n";
  EXPECT_EQ(sips({"-g", "pixelWidth", jpeg, tiff}).out, expected);
  // The same file given twice is probed and printed twice.
  EXPECT_EQ(sips({"-g", "pixelWidth", jpeg, jpeg}).out, jpeg + "\n  pixelWidth: 40\n" + jpeg + "\n  pixelWidth: 40\n");
}

}  // namespace
}  // namespace lensbrook::sips::testing
