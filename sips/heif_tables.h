// The item tables of a HEIF file's metadata box, read and written field by field: the box walker
// that replaceHeifMetadata rewrites them with. Every reader refuses malformed input with nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lensbrook::sips::heif {

inline constexpr std::string_view kXmpType = "application/rdf+xml";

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

// Appends `value` as `size` big-endian bytes, and a box of `type` around `body`.
void put(std::string& out, std::uint64_t value, int size);
void putBox(std::string& out, std::string_view type, std::string_view body);

struct Box {
  std::string_view type;
  std::string_view body;
  std::string_view whole;
  std::size_t start;  // within the bytes the boxes were read from
  bool toEnd;         // sized "to the end of the file"
};

// The boxes that make up `bytes`, in order. Only a file's last box may be sized to its end
// (`openEnded`): inside a box, one would take in the boxes added after it.
std::optional<std::vector<Box>> boxesOf(std::string_view bytes, bool openEnded = false);

// Where each item's data lies (`iloc`).
struct Extent {
  std::uint64_t index, offset, length;
};
struct Location {
  std::uint32_t id;
  std::uint64_t method, dataReference, base;
  std::vector<Extent> extents;
};
struct Locations {
  int version, indexSize;
  std::vector<Location> items;
};
std::optional<Locations> readLocations(std::string_view iloc);
// The table with every offset, length and base offset `fieldSize` bytes wide.
std::string writeLocations(const Locations& table, int fieldSize);

// Each item's number and kind (`iinf`); entries of versions before 2 are refused.
struct Info {
  std::uint32_t id;
  bool metadata;  // EXIF or XMP
  std::string_view whole;
};
std::optional<std::vector<Info>> readInfos(std::string_view iinf);
// An item information entry for a new `Exif` or XMP (`mime`) item.
std::string infoBox(std::uint32_t id, std::string_view type);

// The references between items (`iref`).
struct Reference {
  std::string_view type;
  std::uint32_t from;
  std::vector<std::uint32_t> to;
};
std::optional<std::vector<Reference>> readReferences(std::string_view iref);
std::string writeReferences(const std::vector<Reference>& references, bool wide);

// The metadata box's children that matter here, each found once.
struct Meta {
  std::vector<Box> children;
  std::uint32_t primary = 0;
  std::vector<Info> infos;
  Locations locations;
  std::vector<Reference> references;
};
std::optional<Meta> readMeta(std::string_view body);

}  // namespace lensbrook::sips::heif
