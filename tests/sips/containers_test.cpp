// The byte-level containers the tool writes itself: QuickTime image atoms, PNG chunks, the XMP
// extension of a GIF and JPEG XL boxes.
#include <gtest/gtest.h>

#include "sips/formats.h"
#include "sips/gif_xmp.h"
#include "sips/jxl_boxes.h"
#include "sips/png_chunks.h"
#include "sips/qtif.h"

namespace lensbrook::sips {
namespace {

const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string(300, 'j') + "\xff\xd9";

TEST(SipsQtif, RoundTripKeepsTheJpegAndTheSize) {
  std::string file = writeQtif(kJpeg, 640, 480);
  EXPECT_EQ(file.substr(4, 4), "idsc");
  EXPECT_EQ(file.substr(12, 4), "jpeg");
  EXPECT_EQ(sniffFormat(file), Format::Qtif);
  auto image = readQtif(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 640);
  EXPECT_EQ(image->height, 480);
  EXPECT_EQ(image->jpeg, kJpeg);
}

TEST(SipsQtif, MalformedFilesAreRefused) {
  std::string good = writeQtif(kJpeg, 64, 48);
  std::string otherCodec = good;
  otherCodec.replace(12, 4, "rle ");
  std::string hugeAtom = good;
  hugeAtom[0] = '\x7f';
  std::string zeroWidth = good;
  zeroWidth[8 + 32] = zeroWidth[8 + 33] = '\0';
  const std::pair<std::string, const char*> cases[] = {
      {good.substr(0, good.size() - 1), "truncated data atom"},
      {good.substr(0, 94), "no data atom"},
      {good.substr(94), "no description atom"},
      {otherCodec, "codec other than JPEG"},
      {hugeAtom, "atom larger than the file"},
      {zeroWidth, "zero width"},
      {"", "empty"},
  };
  for (const auto& [file, why] : cases) EXPECT_FALSE(readQtif(file)) << why;
}

std::string chunk(const std::string& type, const std::string& data) {
  // Tests only need well-formed framing; the CRC is not checked by the reader.
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((data.size() >> shift) & 0xff));
  return out + type + data + "CRC!";
}

TEST(SipsPngChunks, MetadataChunksAreReplacedAndImageDataKept) {
  std::string signature("\x89PNG\r\n\x1a\n", 8);
  std::string idat = chunk("IDAT", "pixels");
  std::string png = signature + chunk("IHDR", std::string(13, 'h')) + chunk("eXIf", "old exif") +
                    chunk("zTXt", std::string("Raw profile type exif\0\0zz", 25)) +
                    chunk("tEXt", std::string("Title\0keep me", 13)) + idat + chunk("eXIf", "late exif") +
                    chunk("IEND", "");
  auto out = replacePngMetadata(png, "MM\0*new", "<x:xmpmeta/>");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->find("old exif"), std::string::npos);
  EXPECT_EQ(out->find("late exif"), std::string::npos);
  EXPECT_EQ(out->find("Raw profile"), std::string::npos);
  EXPECT_NE(out->find("keep me"), std::string::npos);
  std::size_t exif = out->find("eXIfMM");
  std::size_t xmp = out->find("iTXtXML:com.adobe.xmp");
  std::size_t data = out->find(idat);
  ASSERT_NE(exif, std::string::npos);
  ASSERT_NE(xmp, std::string::npos);
  ASSERT_NE(data, std::string::npos);
  EXPECT_LT(exif, data);
  EXPECT_LT(xmp, data);
  EXPECT_EQ(out->substr(out->size() - 12, 8), std::string("\0\0\0\0IEND", 8));

  auto stripped = replacePngMetadata(png, "", "");
  ASSERT_TRUE(stripped);
  EXPECT_EQ(stripped->find("eXIf"), std::string::npos);
  EXPECT_EQ(stripped->find("iTXt"), std::string::npos);
}

TEST(SipsPngChunks, MalformedPngIsRefused) {
  std::string signature("\x89PNG\r\n\x1a\n", 8);
  std::string body = chunk("IHDR", std::string(13, 'h')) + chunk("IDAT", "x") + chunk("IEND", "");
  EXPECT_FALSE(replacePngMetadata("GIF89a" + body, "e", ""));
  EXPECT_FALSE(replacePngMetadata(signature + body.substr(0, body.size() - 3), "e", ""));
  EXPECT_FALSE(replacePngMetadata(signature + chunk("IHDR", "h") + chunk("IEND", ""), "e", ""));
  std::string lying = signature + body;
  lying[8] = '\x7f';
  EXPECT_FALSE(replacePngMetadata(lying, "e", ""));
}

// A 2 x 1 GIF with a block of every kind: global and local colour tables, a graphic control and a
// comment extension, an XMP extension holding `packet`, and image data.
std::string xmpExtension(const std::string& packet) {
  std::string trailer("\x01", 1);
  for (int value = 0xff; value >= 0; --value) trailer.push_back(char(value));
  return std::string("\x21\xff\x0bXMP DataXMP") + packet + trailer + std::string(1, '\0');
}
const std::string kScreen = std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13) + "abcdef";
const std::string kBlocks = std::string("\x21\xf9\x04\x00\x00\x00\x00\x00", 8) + std::string("\x21\xfe\x03why\x00", 7);
const std::string kImage = std::string("\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x80", 10) + "ghijkl" +
                           std::string("\x02\x02xy\x00", 5);
const std::string kGif = kScreen + kBlocks + xmpExtension("<old/>") + kImage + "\x3b";

TEST(SipsGifXmp, PacketIsReplacedAfterTheScreenAndEveryOtherBlockKept) {
  // Every byte value but NUL, so that sub-block readers land on each length a packet can hold.
  std::string packet;
  for (int value = 1; value < 256; ++value) packet.push_back(char(value));
  packet += packet.substr(7) + "<x:xmpmeta>Zoë</x:xmpmeta>";
  EXPECT_EQ(readGifXmp(kGif), "<old/>");
  auto out = replaceGifXmp(kGif, packet);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, kScreen + xmpExtension(packet) + kBlocks + kImage + "\x3b");
  EXPECT_EQ(readGifXmp(*out), packet);
  EXPECT_EQ(replaceGifXmp(kGif, ""), kScreen + kBlocks + kImage + "\x3b");
  EXPECT_EQ(readGifXmp(kScreen + kImage + "\x3b"), "");

  // Extensions came with GIF89a; removing nothing from a GIF87a leaves it as it was.
  std::string old87 = "GIF87a" + kScreen.substr(6) + kImage + "\x3b";
  EXPECT_EQ(replaceGifXmp(old87, "<x/>"), kScreen + xmpExtension("<x/>") + kImage + "\x3b");
  EXPECT_EQ(replaceGifXmp(old87, ""), old87);
  // Every XMP extension goes, and a packet split into ordinary sub-blocks is read joined.
  std::string split = std::string("\x21\xff\x0bXMP DataXMP\x03<a/\x01>\x00", 21);
  EXPECT_EQ(readGifXmp(kScreen + split + kImage + split + "\x3b"), "<a/>");
  EXPECT_EQ(replaceGifXmp(kScreen + split + kImage + split + "\x3b", ""), kScreen + kImage + "\x3b");
}

TEST(SipsGifXmp, MalformedGifIsRefused) {
  // Cut inside each block kind, down to the missing trailer.
  for (std::size_t size = 0; size < kGif.size(); ++size) {
    EXPECT_FALSE(readGifXmp(kGif.substr(0, size))) << size;
    EXPECT_FALSE(replaceGifXmp(kGif.substr(0, size), "<x/>")) << size;
  }
  std::string unknownBlock = kGif;
  unknownBlock.insert(kScreen.size(), "\x2d");
  std::string hugeTable = kGif;
  hugeTable[10] = '\x87';
  const std::pair<std::string, const char*> cases[] = {
      {"GIF90a" + kGif.substr(6), "unknown version"},
      {"\x89PNG\r\n\x1a\n" + kGif.substr(8), "not a GIF"},
      {unknownBlock, "unknown block introducer"},
      {hugeTable, "colour table beyond the end"},
  };
  for (const auto& [gif, why] : cases) {
    EXPECT_FALSE(readGifXmp(gif)) << why;
    EXPECT_FALSE(replaceGifXmp(gif, "<x/>")) << why;
  }
  // A NUL would end the extension early for readers that skip it as sub-blocks.
  EXPECT_FALSE(replaceGifXmp(kGif, std::string("<x>\0</x>", 8)));
}

std::string box(const std::string& type, const std::string& body) {
  std::uint32_t size = std::uint32_t(8 + body.size());
  std::string out;
  for (int shift : {24, 16, 8, 0}) out.push_back(char((size >> shift) & 0xff));
  return out + type + body;
}

const std::string kJxlStream = std::string("\xff\x0a", 2) + std::string(200, 's');
const std::string kJxlHead = std::string("\0\0\0\x0cJXL \r\n\x87\n", 12) + box("ftyp", std::string("jxl \0\0\0\0jxl ", 12));
const std::string kTiff = std::string("II*\0\x08\0\0\0", 8) + std::string(6, 't');

// The types of the boxes of a container, in order.
std::vector<std::string> boxTypes(const std::string& file) {
  std::vector<std::string> types;
  for (std::size_t at = 0; at + 8 <= file.size();) {
    types.push_back(file.substr(at + 4, 4));
    at += (std::size_t(std::uint8_t(file[at + 2])) << 8) | std::uint8_t(file[at + 3]);
  }
  return types;
}

TEST(SipsJxlBoxes, ABareStreamIsWrappedOnlyWhenThereIsMetadata) {
  EXPECT_EQ(replaceJxlMetadata(kJxlStream, {}), kJxlStream);
  auto wrapped = replaceJxlMetadata(kJxlStream, {kTiff, "<x/>"});
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(boxTypes(*wrapped), (std::vector<std::string>{"JXL ", "ftyp", "Exif", "xml ", "jxlc"}));
  EXPECT_EQ(wrapped->substr(wrapped->size() - kJxlStream.size()), kJxlStream);
  EXPECT_EQ(sniffFormat(*wrapped), Format::Jxl);
  auto read = readJxlMetadata(*wrapped);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->exif, kTiff);
  EXPECT_EQ(read->xmp, "<x/>");
  EXPECT_EQ(readJxlMetadata(kJxlStream)->exif, "");
}

// Old metadata boxes, plain or Brotli-compressed, go; the level, the stream parts and unknown
// boxes stay where they were.
TEST(SipsJxlBoxes, ReplacingKeepsEveryOtherBoxInPlace) {
  std::string file = kJxlHead + box("jxll", "\x0a") + box("Exif", std::string(4, '\0') + "old") +
                     box("brob", "xml compressed") + box("jxlp", "part one") + box("xml ", "<old/>") +
                     box("jxlp", "part two") + box("abcd", "unknown");
  auto replaced = replaceJxlMetadata(file, {"", "<new/>"});
  ASSERT_TRUE(replaced);
  EXPECT_EQ(boxTypes(*replaced), (std::vector<std::string>{"JXL ", "ftyp", "xml ", "jxll", "jxlp", "jxlp", "abcd"}));
  EXPECT_NE(replaced->find(box("jxlp", "part one") + box("jxlp", "part two") + box("abcd", "unknown")), std::string::npos);
  EXPECT_EQ(readJxlMetadata(*replaced)->xmp, "<new/>");
  EXPECT_EQ(readJxlMetadata(*replaced)->exif, "");
  // The EXIF box's offset field says where its TIFF header starts.
  auto offset = readJxlMetadata(kJxlHead + box("Exif", std::string("\0\0\0\x02", 4) + "xx" + kTiff));
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->exif, kTiff);
}

TEST(SipsJxlBoxes, MalformedFilesAreRefused) {
  const std::pair<std::string, const char*> cases[] = {
      {"not a jxl", "no signature"},
      {kJxlHead.substr(0, 12) + box("jxlc", kJxlStream), "no file type box"},
      {kJxlHead + box("jxlc", kJxlStream).substr(0, 50), "a box past the end"},
      {kJxlHead + std::string("\0\0\0\x04", 4) + "jxlc", "a box smaller than its header"},
      {kJxlHead + std::string("\0\0", 2), "a cut header"},
  };
  for (const auto& [file, why] : cases) {
    EXPECT_FALSE(readJxlMetadata(file)) << why;
    EXPECT_FALSE(replaceJxlMetadata(file, {kTiff, ""})) << why;
  }
  // A damaged EXIF box cannot be read, and is dropped when replaced.
  std::string damaged = kJxlHead + box("Exif", std::string("\0\0\1\0", 4) + kTiff) + box("jxlc", kJxlStream);
  EXPECT_FALSE(readJxlMetadata(damaged));
  EXPECT_EQ(replaceJxlMetadata(damaged, {}), kJxlHead + box("jxlc", kJxlStream));
  // A last box may run to the end of the file (size 0); boxes added before it give it its size,
  // also when it is the file type box itself.
  for (const std::string& open : {kJxlHead + std::string("\0\0\0\0", 4) + "jxlc" + kJxlStream,
                                  kJxlHead.substr(0, 12) + std::string("\0\0\0\0", 4) + "ftypjxl "}) {
    auto replaced = replaceJxlMetadata(open, {kTiff, ""});
    ASSERT_TRUE(replaced);
    auto read = readJxlMetadata(*replaced);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->exif, kTiff);
    EXPECT_EQ(replaceJxlMetadata(*replaced, {kTiff, ""}), replaced);
  }
  std::string open = kJxlHead + std::string("\0\0\0\0", 4) + "jxlc" + kJxlStream;
  EXPECT_TRUE(replaceJxlMetadata(open, {kTiff, ""})->ends_with(box("jxlc", kJxlStream)));
}

// An ISO media `ftyp` box: size, type, major brand, minor version, compatible brands.
std::string ftyp(const std::string& major, const std::vector<std::string>& compatible) {
  std::string body = major + std::string(4, '\0');
  for (const std::string& brand : compatible) body += brand;
  std::uint32_t size = std::uint32_t(8 + body.size());
  std::string box;
  for (int shift : {24, 16, 8, 0}) box.push_back(char((size >> shift) & 0xff));
  return box + "ftyp" + body;
}

TEST(SipsFormats, FirstBytesNameTheFormat) {
  std::string pict(528, '\0');
  pict.replace(522, 4, std::string("\x00\x11\x02\xff", 4));
  const std::pair<std::string, std::optional<Format>> cases[] = {
      {"\xff\xd8\xff\xe1....", Format::Jpeg},
      {"\x89PNG\r\n\x1a\n....", Format::Png},
      {std::string("II*\0....", 8), Format::Tiff},
      {std::string("MM\0*....", 8), Format::Tiff},
      {"GIF89a..", Format::Gif},
      {std::string("\0\0\0\x0cjP  \r\n\x87\n", 12), Format::Jp2},
      {"BM......", Format::Bmp},
      {"8BPS....", Format::Psd},
      {pict, Format::Pict},
      {"RIFF....WEBPVP8 ", Format::Webp},
      {"RIFF....WAVEfmt ", std::nullopt},
      {ftyp("avif", {"mif1", "miaf"}), Format::Avif},
      {ftyp("mif1", {"mif1", "avif", "miaf"}), Format::Avif},
      {ftyp("heic", {"mif1", "heic"}), Format::Heic},
      {ftyp("mif1", {"heix"}), Format::Heic},
      {ftyp("mif1", {"jpeg"}), std::nullopt},                 // a JPEG in HEIF: neither codec
      {ftyp("isom", {"mp41"}), std::nullopt},                 // a video
      {ftyp("avif", {}).substr(0, 12), std::nullopt},          // cut inside its brand
      {std::string("\0\0\0\x0cJXL \r\n\x87\n", 12), Format::Jxl},
      {"\xff\x0a\xfa\x7f", Format::Jxl},
      {"hello, world", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [head, format] : cases) EXPECT_EQ(sniffFormat(head), format) << head.substr(0, 4);
}

}  // namespace
}  // namespace lensbrook::sips
