#include "sips/jxl_header.h"

#include <array>
#include <cstdint>

namespace lensbrook::sips {
namespace {

constexpr std::string_view kCodeStream("\xff\x0a", 2);
constexpr std::string_view kContainer("\0\0\0\x0cJXL \r\n\x87\n", 12);
constexpr std::uint64_t kMaxSide = 16384;
constexpr std::size_t kSignatureBytes = 12;

// The code stream's fields are packed from each byte's lowest bit up.
class Bits {
 public:
  explicit Bits(std::string_view bytes) : bytes_(bytes) {}
  // The next `count` bits as a number; nullopt past the end.
  std::optional<std::uint32_t> read(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++at_) {
      if (at_ / 8 >= bytes_.size()) return std::nullopt;
      value |= std::uint32_t((std::uint8_t(bytes_[at_ / 8]) >> (at_ % 8)) & 1) << i;
    }
    return value;
  }
  // Whether the bits left in the current byte are there, and zero, as the decoder insists.
  bool zeroToByteEnd() {
    int left = int((8 - at_ % 8) % 8);
    return read(left) == 0u;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// A side of the size header: eighths in five bits for a small picture, else one of four widths.
std::optional<std::uint64_t> side(Bits& bits, bool small) {
  if (small) {
    auto eighths = bits.read(5);
    return eighths ? std::optional<std::uint64_t>((*eighths + 1) * 8) : std::nullopt;
  }
  static constexpr std::array<int, 4> kWidths{9, 13, 18, 30};
  auto selector = bits.read(2);
  auto value = selector ? bits.read(kWidths[*selector]) : std::nullopt;
  return value ? std::optional<std::uint64_t>(std::uint64_t(*value) + 1) : std::nullopt;
}

// The code stream's size header, then the flags that say the rest of its headers are defaults.
std::optional<PixelSize> readCodeStream(std::string_view stream) {
  if (!stream.starts_with(kCodeStream)) return std::nullopt;
  Bits bits(stream.substr(kCodeStream.size()));
  auto small = bits.read(1);
  auto height = small ? side(bits, *small) : std::nullopt;
  auto ratio = height ? bits.read(3) : std::nullopt;
  if (!ratio) return std::nullopt;
  // Width over height for each ratio code after 0, which gives the width itself.
  static constexpr std::array<std::array<std::uint64_t, 2>, 8> kRatios{
      {{0, 1}, {1, 1}, {12, 10}, {4, 3}, {3, 2}, {16, 9}, {5, 4}, {2, 1}}};
  auto width = *ratio == 0 ? side(bits, *small)
                           : std::optional<std::uint64_t>(*height * kRatios[*ratio][0] / kRatios[*ratio][1]);
  if (!width || *width > kMaxSide || *height > kMaxSide) return std::nullopt;
  // Image metadata and transform data all at their defaults (8-bit sRGB, upright, one frame), so
  // that libjxl reads nothing more before it reports the size and colours: a stream damaged or
  // cut in a field beyond these, which the decoder would refuse, is never answered for.
  if (bits.read(1) != 1u || bits.read(1) != 1u || !bits.zeroToByteEnd()) return std::nullopt;
  return PixelSize{int(*width), int(*height)};
}

// The code stream in a container: the body of its `jxlc` box, or of the first `jxlp` box after
// that box's index. The box may run beyond `head`; the fields read lie in its first bytes.
std::optional<std::string_view> codeStreamOf(std::string_view head) {
  std::string_view rest = head.substr(kContainer.size());
  while (rest.size() >= 8) {
    std::uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | std::uint8_t(rest[i]);
    std::string_view type = rest.substr(4, 4);
    if (type == "jxlc") return rest.substr(8);
    if (type == "jxlp") return rest.size() >= 12 ? std::optional(rest.substr(12)) : std::nullopt;
    if (size < 8 || size > rest.size()) return std::nullopt;  // long and open-ended boxes too
    rest.remove_prefix(size);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PixelSize> readJxlSize(std::string_view head) {
  // libvips opens no file shorter than its 12-byte signature check, however whole its headers.
  if (head.size() < kSignatureBytes) return std::nullopt;
  if (head.starts_with(kCodeStream)) return readCodeStream(head);
  // A container starts with its signature and then a file type box naming JPEG XL.
  if (!head.starts_with(kContainer) || head.size() < kContainer.size() + 12 ||
      head.substr(kContainer.size() + 4, 8) != "ftypjxl ") {
    return std::nullopt;
  }
  auto stream = codeStreamOf(head);
  return stream ? readCodeStream(*stream) : std::nullopt;
}

}  // namespace lensbrook::sips
