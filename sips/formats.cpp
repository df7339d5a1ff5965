/*
 * Names an image's format from its first bytes and answers what each output format keeps.
 * sniffFormat tests fixed signatures in a set order, then falls back to the brands of an ISO media
 * ftyp box for AVIF and HEIC. readsWithoutModules counts a file only when its format is known and
 * moduleFor names no module for it.
 */
#include "sips/formats.h"

#include <cstdint>

#include "sips/qtif.h"

namespace lensbrook::sips {
namespace {

bool startsWith(std::string_view head, std::string_view magic) {
  return head.substr(0, magic.size()) == magic;
}

// PICT files begin with a 512-byte application header (all zeros when written by most tools),
// then the picture size, frame, and the version 2 opcode 0x0011 0x02ff.
bool isPict(std::string_view head) {
  // Needs bytes up to offset 525, within the 528 of kSniffBytes.
  if (head.size() < 526) return false;
  return head.substr(522, 4) == std::string_view("\x00\x11\x02\xff", 4);
}

std::uint32_t bigEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  // Fewer than four bytes give a smaller value instead of a read past the end.
  for (char c : bytes.substr(0, 4)) value = (value << 8) | std::uint8_t(c);
  return value;
}

// An ISO media file's brands (major, then compatible) say which codec its images use; a file that
// names both, as some AVIF writers do with "mif1", counts by the codec brand.
std::optional<Format> heifFormat(std::string_view head) {
  if (head.size() < 16 || head.substr(4, 4) != "ftyp") return std::nullopt;
  std::uint32_t size = bigEndian32(head);
  // The box must hold its header, major brand and minor version (16 bytes) and lie inside head, so
  // no brand is read past it.
  if (size < 16 || size > head.size()) return std::nullopt;
  bool hevc = false;
  // Offset 8 is the major brand; the step of 8 skips the minor version at 12, and compatible
  // brands follow every 4 bytes. A 24-byte box reads brands at 8, 16 and 20.
  for (std::size_t at = 8; at + 4 <= size; at += at == 8 ? 8 : 4) {
    std::string_view brand = head.substr(at, 4);
    // Returning at once makes an AVIF brand win over any HEVC brand seen before it.
    if (brand == "avif" || brand == "avis") return Format::Avif;
    hevc = hevc || brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
           brand == "hevx";
  }
  if (hevc) return Format::Heic;
  return std::nullopt;
}

bool isWebp(std::string_view head) { return head.size() >= 12 && startsWith(head, "RIFF") && head.substr(8, 4) == "WEBP"; }

}  // namespace

std::optional<Format> sniffFormat(std::string_view head) {
  if (startsWith(head, "\xff\xd8\xff")) return Format::Jpeg;
  if (startsWith(head, "\x89PNG\r\n\x1a\n")) return Format::Png;
  if (startsWith(head, std::string_view("II*\0", 4)) || startsWith(head, std::string_view("MM\0*", 4))) {
    return Format::Tiff;
  }
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) return Format::Gif;
  if (startsWith(head, std::string_view("\0\0\0\x0cjP  \r\n\x87\n", 12)) ||
      startsWith(head, "\xff\x4f\xff\x51")) {
    return Format::Jp2;
  }
  if (startsWith(head, "BM")) return Format::Bmp;
  if (startsWith(head, "8BPS")) return Format::Psd;
  if (looksLikeQtif(head)) return Format::Qtif;
  if (isPict(head)) return Format::Pict;
  if (isWebp(head)) return Format::Webp;
  if (startsWith(head, "\xff\x0a") || startsWith(head, std::string_view("\0\0\0\x0cJXL \r\n\x87\n", 12))) {
    return Format::Jxl;
  }
  return heifFormat(head);
}

bool readsWithoutModules(std::string_view head) {
  // An unrecognised file answers false, as does any format needing a module.
  if (auto format = sniffFormat(head)) return !moduleFor(*format);
  return false;
}

const char* moduleFor(Format format) {
  switch (format) {
    case Format::Bmp:
    case Format::Psd:
    case Format::Pict: return "magick";
    case Format::Avif:
    case Format::Heic: return "heif";
    case Format::Jxl: return "jxl";
    // PNG, JPEG, TIFF, GIF, JPEG 2000, QTIF and WebP fall here.
    default: return nullptr;
  }
}

bool isModern(Format format) {
  return format == Format::Webp || format == Format::Avif || format == Format::Heic || format == Format::Jxl;
}

bool keepsAlpha(Format format) {
  return format == Format::Png || format == Format::Tiff || format == Format::Gif ||
         format == Format::Jp2 || format == Format::Psd || isModern(format);
}

bool keepsIccProfile(Format format) {
  return format == Format::Jpeg || format == Format::Png || format == Format::Tiff ||
         format == Format::Psd || format == Format::Qtif || format == Format::Webp || format == Format::Avif ||
         format == Format::Heic;
}

bool keepsCmyk(Format format) { return format == Format::Jpeg || format == Format::Tiff; }

bool editsTextsInPlace(Format format) { return format != Format::Avif && format != Format::Heic; }

bool holdsPages(Format format) { return format == Format::Tiff || format == Format::Gif || format == Format::Webp; }

bool isLossy(Format format) {
  return format == Format::Jpeg || format == Format::Jp2 || format == Format::Qtif || isModern(format);
}

}  // namespace lensbrook::sips
