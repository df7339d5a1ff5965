// The boxes that HEIF and JPEG XL files are made of (the ISO base media file format): a size, a
// four-letter type, a body. Read from whole files or whole boxes, written back by the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lensbrook::sips {

// Big-endian fields in order. A read past the end gives 0 and marks the whole read as failed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t read(int size) {
    if (std::size_t(size) > bytes_.size() - at_) return fail(), 0;
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | std::uint8_t(bytes_[at_ + std::size_t(i)]);
    at_ += std::size_t(size);
    return value;
  }
  std::string_view take(std::size_t count) {
    if (count > bytes_.size() - at_) return fail(), std::string_view();
    at_ += count;
    return bytes_.substr(at_ - count, count);
  }
  // A string ended by a zero byte, without it.
  std::string_view string() {
    std::size_t end = bytes_.find('\0', at_);
    if (end == std::string_view::npos) return fail(), std::string_view();
    std::string_view text = bytes_.substr(at_, end - at_);
    at_ = end + 1;
    return text;
  }
  std::string_view rest() const { return bytes_.substr(at_); }
  bool ok() const { return ok_; }

 private:
  void fail() {
    ok_ = false;
    at_ = bytes_.size();
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Appends `value` as `size` big-endian bytes.
void put(std::string& out, std::uint64_t value, int size);
// Appends a box of `type` around `body`, in the long size form when it needs more than 32 bits.
void putBox(std::string& out, std::string_view type, std::string_view body);

struct Box {
  std::string_view type;
  std::string_view body;
  std::string_view whole;  // header included
  std::size_t start;       // within the bytes the boxes were read from
  bool toEnd;              // sized "to the end of the file"
};

// The boxes that make up `bytes`, in order; nullopt when any is cut off or malformed. Only a file's
// last box may be sized to its end (`openEnded`): inside a box, one would take in the boxes added
// after it.
std::optional<std::vector<Box>> boxesOf(std::string_view bytes, bool openEnded = false);

// The TIFF-structured EXIF in the body of an `Exif` box or item, which begins with the distance from
// its fifth byte to the TIFF header; nullopt when that points past the end.
std::optional<std::string_view> tiffOfExif(std::string_view body);

}  // namespace lensbrook::sips
