/*
 * Path helpers that only rearrange bytes, plus escaping of text for a terminal. lastPathComponent
 * and parentPath both start from withoutTrailingSlashes, so "a/b/" and "a/b" give the same
 * results. printableText reads each byte once: ASCII bytes are kept or escaped one by one, and a
 * higher byte goes to sequenceLength, which decides whether a whole UTF-8 sequence is copied.
 */
#include "shared/path_text.h"

#include <algorithm>
#include <cstdint>

namespace lensbrook {

std::string withoutTrailingSlashes(const std::string& path) {
  std::string::size_type end = path.find_last_not_of('/');
  // No byte other than '/' means the path is either empty, which stays empty, or only slashes,
  // which collapse to "/". For example, "///" becomes "/".
  if (end == std::string::npos) return path.empty() ? path : "/";
  return path.substr(0, end + 1);
}

std::string lastPathComponent(const std::string& path) {
  std::string trimmed = withoutTrailingSlashes(path);
  if (trimmed == "/") return trimmed;
  std::string::size_type slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string hiddenNameStem(const std::string& name) {
  // 200 kept bytes plus the two dots make 202 bytes. That leaves 53 bytes below the 255-byte
  // limit, enough for a 50-byte suffix.
  constexpr std::size_t kKeptBytes = 200;
  return "." + name.substr(0, kKeptBytes) + ".";
}

std::string parentPath(const std::string& path) {
  std::string trimmed = withoutTrailingSlashes(path);
  if (trimmed == "/") return trimmed;
  std::string::size_type slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  // Steps back over the run of slashes before the last component, so "a//b" gives "a". When only
  // slashes come before it, as in "//b", the parent is "/".
  std::string::size_type end = trimmed.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : trimmed.substr(0, end + 1);
}

std::string absolutePath(const std::string& folder, const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  if (folder.empty() || folder.back() == '/') return folder + path;
  return folder + "/" + path;
}

namespace {

void appendEscape(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\\': out += "\\\\"; return;
    default: out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
  }
}

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), or 0.
std::size_t sequenceLength(std::string_view text, std::uint32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || text.size() < length) return 0;
  // 0x7F >> length keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  codePoint = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(i) & 0x3F);
  }
  // A code point below the smallest value for its length is an overlong form. For example, E0 80
  // 80 decodes to 0, which is below 0x800, so it is refused.
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  return codePoint < smallest[length] || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::string printableText(std::string_view text, bool keepLineFeeds) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      const bool plain = (byte >= 0x20 && byte != 0x7F && byte != '\\') || (keepLineFeeds && byte == '\n');
      if (plain) out += static_cast<char>(byte);
      else appendEscape(out, byte);
      ++i;
      continue;
    }
    std::uint32_t codePoint = 0;
    const std::size_t length = sequenceLength(text.substr(i), codePoint);
    if (length == 0 || codePoint <= 0x9F) {  // not UTF-8, or a C1 control such as CSI (U+009B)
      // Escapes every byte of a C1 sequence. When the bytes are not UTF-8, only the first byte is
      // escaped, and the bytes after it are read again: "\xC3(" becomes "\xc3(".
      for (std::size_t end = i + std::max<std::size_t>(length, 1); i < end; ++i) appendEscape(out, text[i]);
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace lensbrook
