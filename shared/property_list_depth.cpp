#include "shared/property_list_depth.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace lensbrook {
namespace {

// Elements opened and not yet closed. Comments, CDATA, processing instructions and declarations
// are passed over whole, so no "</" inside them can cancel a real opening; a stray closing tag
// never takes the count below zero.
bool xmlNestsWithin(std::string_view xml, std::size_t deepest) {
  const std::pair<std::string_view, std::string_view> skipped[] = {
      {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
  std::size_t depth = 0;
  for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at)) {
    const std::string_view rest = xml.substr(at);
    const auto skip = std::find_if(std::begin(skipped), std::end(skipped),
                                   [&](const auto& pair) { return rest.starts_with(pair.first); });
    const std::string_view end = skip != std::end(skipped) ? skip->second : ">";
    const std::size_t close = xml.find(end, at + (skip != std::end(skipped) ? skip->first.size() : 1));
    if (close == std::string_view::npos) return skip == std::end(skipped);  // an open tag at the end adds nothing
    if (skip == std::end(skipped)) {
      if (rest.starts_with("</")) {
        depth -= depth > 0;
      } else if (xml[close - 1] != '/' && ++depth > deepest) {
        return false;
      }
    }
    at = close + end.size();
  }
  return true;
}

// The object graph of a binary list: a trailer of 32 bytes at the end names the size of offsets
// and references, the object count, the top object and the offset table.
class BinaryList {
 public:
  explicit BinaryList(std::string_view bytes) : bytes_(bytes) {}

  bool readTrailer() {
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (bytes_.size() < kHeader + kTrailer) return false;
    trailer_ = bytes_.size() - kTrailer;
    offsetSize_ = static_cast<unsigned char>(bytes_[trailer_ + 6]);
    referenceSize_ = static_cast<unsigned char>(bytes_[trailer_ + 7]);
    count_ = number(trailer_ + 8, 8);
    top_ = number(trailer_ + 16, 8);
    table_ = number(trailer_ + 24, 8);
    return offsetSize_ >= 1 && offsetSize_ <= 8 && referenceSize_ >= 1 && referenceSize_ <= 8 && top_ < count_ &&
           table_ >= kHeader && table_ <= trailer_ && count_ <= (trailer_ - table_) / offsetSize_;
  }

  std::uint64_t count() const { return count_; }
  std::uint64_t top() const { return top_; }

  struct Object {
    bool container = false;             // an array, set or dictionary
    std::vector<std::uint64_t> held;   // the objects it refers to
  };
  // Object `index`, or nullopt when its bytes run past the objects.
  std::optional<Object> object(std::uint64_t index) const {
    const std::uint64_t at = number(table_ + index * offsetSize_, offsetSize_);
    if (at < 8 || at >= table_) return std::nullopt;
    const unsigned marker = static_cast<unsigned char>(bytes_[at]);
    const unsigned kind = marker >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) return Object{};
    std::uint64_t length = marker & 0xF, first = at + 1;
    if (length == 0xF) {  // the length follows as an integer object
      if (first >= table_ || (static_cast<unsigned char>(bytes_[first]) >> 4) != 0x1) return std::nullopt;
      const std::size_t width = std::size_t{1} << (bytes_[first] & 0xF);
      if (width > 8 || first + 1 + width > table_) return std::nullopt;
      length = number(first + 1, width);
      first += 1 + width;
    }
    const std::uint64_t references = kind == 0xD ? 2 : 1;
    if (length > (table_ - first) / referenceSize_ / references) return std::nullopt;
    Object container{true, std::vector<std::uint64_t>(length * references)};
    for (std::uint64_t i = 0; i < container.held.size(); ++i) {
      container.held[i] = number(first + i * referenceSize_, referenceSize_);
      if (container.held[i] >= count_) return std::nullopt;
    }
    return container;
  }

 private:
  std::uint64_t number(std::uint64_t at, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes_[at + i]);
    return value;
  }

  std::string_view bytes_;
  std::uint64_t trailer_ = 0, count_ = 0, top_ = 0, table_ = 0;
  std::size_t offsetSize_ = 0, referenceSize_ = 0;
};

// The longest chain of containers from the top object, walked without recursion. Each object's
// levels are kept once known, so an object that many containers share is walked once.
bool binaryNestsWithin(std::string_view bytes, std::size_t deepest) {
  BinaryList list(bytes);
  if (!list.readTrailer()) return false;
  constexpr std::size_t kUnknown = 0, kOnPath = SIZE_MAX;
  std::vector<std::size_t> state(list.count(), kUnknown);  // else 1 + the levels it holds
  struct Frame {
    std::uint64_t index;
    std::vector<std::uint64_t> held;
    std::size_t next = 0, tallest = 0;  // the most levels among the objects walked so far
  };
  std::vector<Frame> path;  // containers only
  auto enter = [&](std::uint64_t index) {
    auto object = list.object(index);
    if (!object) return false;
    if (!object->container) {
      state[index] = 1;
      return true;
    }
    if (path.size() == deepest) return false;
    state[index] = kOnPath;
    path.push_back({index, std::move(object->held)});
    return true;
  };
  if (!enter(list.top())) return false;
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next == frame.held.size()) {
      const std::size_t levels = frame.tallest + 1;
      state[frame.index] = levels + 1;
      path.pop_back();
      if (!path.empty()) path.back().tallest = std::max(path.back().tallest, levels);
      continue;
    }
    const std::uint64_t child = frame.held[frame.next++];
    if (state[child] == kOnPath) return false;  // a list that holds itself
    if (state[child] == kUnknown) {
      if (!enter(child)) return false;
      continue;
    }
    const std::size_t levels = state[child] - 1;
    if (path.size() + levels > deepest) return false;
    frame.tallest = std::max(frame.tallest, levels);
  }
  return true;
}

}  // namespace

bool nestsWithin(std::string_view bytes, std::size_t deepest) {
  return bytes.starts_with("bplist00") ? binaryNestsWithin(bytes, deepest) : xmlNestsWithin(bytes, deepest);
}

}  // namespace lensbrook
