#include "sips/heif_boxes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lensbrook::sips {
namespace {

constexpr std::string_view kXmpType = "application/rdf+xml";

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

void put(std::string& out, std::uint64_t value, int size) {
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xff));
}

void putBox(std::string& out, std::string_view type, std::string_view body) {
  put(out, 8 + body.size(), 4);
  out += type;
  out += body;
}

struct Box {
  std::string_view type;
  std::string_view body;
  std::string_view whole;
  std::size_t start;  // within the bytes the boxes were read from
  bool toEnd;         // sized "to the end of the file"
};

std::optional<std::vector<Box>> boxesOf(std::string_view bytes) {
  std::vector<Box> boxes;
  for (std::size_t at = 0; at < bytes.size();) {
    Reader r(bytes.substr(at));
    std::uint64_t size = r.read(4);
    std::string_view type = r.take(4);
    std::size_t header = 8;
    bool toEnd = size == 0;
    if (size == 1) {
      size = r.read(8);
      header = 16;
    } else if (toEnd) {
      size = bytes.size() - at;
    }
    if (!r.ok() || size < header || size > bytes.size() - at) return std::nullopt;
    boxes.push_back({type, bytes.substr(at + header, size - header), bytes.substr(at, size), at, toEnd});
    at += size;
  }
  return boxes;
}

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

std::optional<Locations> readLocations(std::string_view iloc) {
  Reader r(iloc);
  Locations table{int(r.read(1)), 0, {}};
  r.read(3);
  int sizes = int(r.read(1)), more = int(r.read(1));
  int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
  table.indexSize = table.version > 0 ? more & 15 : 0;
  for (int size : {offsetSize, lengthSize, baseSize, table.indexSize}) {
    if (size != 0 && size != 4 && size != 8) return std::nullopt;
  }
  if (table.version > 2) return std::nullopt;
  int idSize = table.version < 2 ? 2 : 4;
  std::uint64_t count = r.read(idSize);
  for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
    Location item{std::uint32_t(r.read(idSize)), table.version > 0 ? r.read(2) & 15 : 0, r.read(2), 0, {}};
    item.base = r.read(baseSize);
    std::uint64_t extents = r.read(2);
    // Extents of no bytes at all could otherwise make a few bytes claim millions of them.
    if (offsetSize + lengthSize + table.indexSize == 0 && extents > 1) return std::nullopt;
    for (std::uint64_t e = 0; e < extents && r.ok(); ++e) {
      std::uint64_t index = r.read(table.indexSize), offset = r.read(offsetSize);
      item.extents.push_back({index, offset, r.read(lengthSize)});
    }
    table.items.push_back(std::move(item));
  }
  if (!r.ok()) return std::nullopt;
  return table;
}

std::string writeLocations(const Locations& table, int fieldSize) {
  std::string body;
  int idSize = table.version < 2 ? 2 : 4;
  put(body, std::uint64_t(table.version) << 24, 4);
  put(body, std::uint64_t(fieldSize << 4 | fieldSize), 1);
  put(body, std::uint64_t(fieldSize << 4 | table.indexSize), 1);
  put(body, table.items.size(), idSize);
  for (const Location& item : table.items) {
    put(body, item.id, idSize);
    if (table.version > 0) put(body, item.method, 2);
    put(body, item.dataReference, 2);
    put(body, item.base, fieldSize);
    put(body, item.extents.size(), 2);
    for (const Extent& extent : item.extents) {
      put(body, extent.index, table.indexSize);
      put(body, extent.offset, fieldSize);
      put(body, extent.length, fieldSize);
    }
  }
  return body;
}

struct Info {
  std::uint32_t id;
  bool metadata;  // EXIF or XMP
  std::string_view whole;
};

std::optional<std::vector<Info>> readInfos(std::string_view iinf) {
  Reader r(iinf);
  int version = int(r.read(1));
  r.read(3);
  std::uint64_t count = r.read(version == 0 ? 2 : 4);
  auto boxes = r.ok() ? boxesOf(r.rest()) : std::nullopt;
  if (!boxes || boxes->size() != count) return std::nullopt;
  std::vector<Info> infos;
  for (const Box& box : *boxes) {
    Reader e(box.body);
    int entryVersion = int(e.read(1));
    e.read(3);
    if (box.type != "infe" || entryVersion < 2) return std::nullopt;
    auto id = std::uint32_t(e.read(entryVersion == 2 ? 2 : 4));
    e.read(2);  // protection
    std::string_view type = e.take(4);
    e.string();  // name
    bool xmp = type == "mime" && e.string() == kXmpType;
    if (!e.ok()) return std::nullopt;
    infos.push_back({id, type == "Exif" || xmp, box.whole});
  }
  return infos;
}

std::string infoBox(std::uint32_t id, std::string_view type) {
  std::string body;
  bool wide = id > 0xffff;
  put(body, std::uint64_t(wide ? 3 : 2) << 24, 4);
  put(body, id, wide ? 4 : 2);
  put(body, 0, 2);
  body += type;
  body.push_back('\0');
  if (type == "mime") body.append(kXmpType).push_back('\0');
  std::string box;
  putBox(box, "infe", body);
  return box;
}

struct Reference {
  std::string_view type;
  std::uint32_t from;
  std::vector<std::uint32_t> to;
};

std::optional<std::vector<Reference>> readReferences(std::string_view iref) {
  Reader r(iref);
  int idSize = r.read(1) == 0 ? 2 : 4;
  r.read(3);
  auto boxes = r.ok() ? boxesOf(r.rest()) : std::nullopt;
  if (!boxes) return std::nullopt;
  std::vector<Reference> references;
  for (const Box& box : *boxes) {
    Reader e(box.body);
    Reference reference{box.type, std::uint32_t(e.read(idSize)), {}};
    for (std::uint64_t n = e.read(2); n > 0 && e.ok(); --n) reference.to.push_back(std::uint32_t(e.read(idSize)));
    if (!e.ok() || !e.rest().empty()) return std::nullopt;
    references.push_back(std::move(reference));
  }
  return references;
}

std::string writeReferences(const std::vector<Reference>& references, bool wide) {
  std::string body;
  put(body, std::uint64_t(wide ? 1 : 0) << 24, 4);
  for (const Reference& reference : references) {
    std::string entry;
    put(entry, reference.from, wide ? 4 : 2);
    put(entry, reference.to.size(), 2);
    for (std::uint32_t to : reference.to) put(entry, to, wide ? 4 : 2);
    putBox(body, reference.type, entry);
  }
  return body;
}

// The metadata box's children that matter here, each found once.
struct Meta {
  std::vector<Box> children;
  std::uint32_t primary = 0;
  std::vector<Info> infos;
  Locations locations;
  std::vector<Reference> references;
};

std::optional<Meta> readMeta(std::string_view body) {
  auto children = body.size() >= 4 ? boxesOf(body.substr(4)) : std::nullopt;
  if (!children) return std::nullopt;
  Meta meta{*children, 0, {}, {}, {}};
  int found[4] = {0, 0, 0, 0};
  for (const Box& child : meta.children) {
    if (child.type == "pitm") {
      Reader r(child.body);
      meta.primary = std::uint32_t(r.read(r.read(4) == 0 ? 2 : 4));
      if (!r.ok()) return std::nullopt;
      ++found[0];
    } else if (child.type == "iinf") {
      auto infos = readInfos(child.body);
      if (!infos) return std::nullopt;
      meta.infos = std::move(*infos);
      ++found[1];
    } else if (child.type == "iloc") {
      auto locations = readLocations(child.body);
      if (!locations) return std::nullopt;
      meta.locations = std::move(*locations);
      ++found[2];
    } else if (child.type == "iref") {
      auto references = readReferences(child.body);
      if (!references) return std::nullopt;
      meta.references = std::move(*references);
      ++found[3];
    }
  }
  if (found[0] != 1 || found[1] != 1 || found[2] != 1 || found[3] > 1) return std::nullopt;
  return meta;
}

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::optional<std::string> replaceHeifMetadata(std::string_view heif, std::string_view tiff, std::string_view xmp) {
  auto top = boxesOf(heif);
  if (!top || top->empty() || top->front().type != "ftyp") return std::nullopt;
  const Box* metaBox = nullptr;
  for (const Box& box : *top) {
    if (box.type == "meta" && !metaBox) {
      metaBox = &box;
    } else if (box.type != "ftyp" && box.type != "mdat" && box.type != "free" && box.type != "skip") {
      return std::nullopt;  // a second meta, or boxes (a movie's) whose offsets would need moving too
    }
  }
  auto meta = metaBox ? readMeta(metaBox->body) : std::nullopt;
  if (!meta) return std::nullopt;
  std::size_t metaEnd = metaBox->start + metaBox->whole.size();

  // The primary picture's EXIF and XMP items: those that say they describe it.
  std::vector<std::uint32_t> old;
  for (const Info& info : meta->infos) {
    bool describes = std::any_of(meta->references.begin(), meta->references.end(), [&](const Reference& r) {
      return r.type == "cdsc" && r.from == info.id && contains(r.to, meta->primary);
    });
    if (info.metadata && describes) old.push_back(info.id);
  }
  // Every extent in this file must lie whole in it and apart from the metadata box, and the old
  // items' in media data apart from every other item's, where their bytes can be zeroed.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> kept, erased;  // start, end
  for (const Location& item : meta->locations.items) {
    bool here = item.method == 0 && item.dataReference == 0;
    if (contains(old, item.id) && !here) return std::nullopt;
    if (!here) continue;
    for (const Extent& extent : item.extents) {
      std::uint64_t at = item.base + extent.offset;
      if (at < item.base || extent.length == 0 || at > heif.size() || extent.length > heif.size() - at ||
          (at < metaEnd && at + extent.length > metaBox->start)) {
        return std::nullopt;
      }
      (contains(old, item.id) ? erased : kept).push_back({at, at + extent.length});
    }
  }
  // A media data box at the end that holds the old items' data and nothing else (an earlier edit's)
  // gives way to the new one, so that edit after edit the file does not grow.
  const Box& last = top->back();
  std::uint64_t lastBody = last.start + last.whole.size() - last.body.size(), covered = lastBody;
  std::sort(erased.begin(), erased.end());
  for (auto [start, end] : erased) {
    if (start <= covered && end > covered && start >= lastBody) covered = end;
  }
  bool dropLast = &last != metaBox && last.type == "mdat" && covered == heif.size() &&
                  std::none_of(kept.begin(), kept.end(), [&](auto range) { return range.second > last.start; });
  std::string file(heif);
  for (auto [start, end] : erased) {
    for (auto [keptStart, keptEnd] : kept) {
      if (start < keptEnd && keptStart < end) return std::nullopt;
    }
    std::memset(file.data() + start, 0, end - start);
  }

  // The new items take the numbers after every other item's, the old ones' among them when they
  // came last, so that edit after edit the numbers stay where they were.
  std::uint32_t next = meta->primary;
  auto consider = [&](std::uint32_t id) { next = contains(old, id) ? next : std::max(next, id); };
  for (const Info& info : meta->infos) consider(info.id);
  for (const Location& item : meta->locations.items) consider(item.id);
  for (const Reference& reference : meta->references) {
    consider(reference.from);
    for (std::uint32_t to : reference.to) consider(to);
  }
  if (next > 0xffffffffu - 2 || (meta->locations.version < 2 && next > 0xffff - 2)) return std::nullopt;
  std::string data;
  std::vector<std::pair<std::uint32_t, std::string_view>> added;  // id, item type
  std::vector<std::pair<std::size_t, std::size_t>> placed;         // offset in data, length
  if (!tiff.empty()) {
    put(data, 0, 4);  // the TIFF header's offset within what follows
    data += tiff;
    added.push_back({++next, "Exif"});
    placed.push_back({0, data.size()});
  }
  if (!xmp.empty()) {
    added.push_back({++next, "mime"});
    placed.push_back({data.size(), xmp.size()});
    data += xmp;
  }
  int fieldSize = heif.size() + data.size() + 4 * metaBox->whole.size() + 4096 < 0xffffffffu ? 4 : 8;

  // The metadata box, with the data after it moved by `shift` and the new items' data at `dataAt`.
  auto rebuild = [&](std::uint64_t shift, std::uint64_t dataAt) {
    Locations locations{meta->locations.version, meta->locations.indexSize, {}};
    for (Location item : meta->locations.items) {
      if (contains(old, item.id)) continue;
      if (item.method == 0 && item.dataReference == 0) {
        for (Extent& extent : item.extents) {
          extent.offset += item.base;
          if (extent.offset >= metaEnd) extent.offset += shift;
        }
        item.base = 0;
      }
      locations.items.push_back(std::move(item));
    }
    std::string infos;
    std::size_t count = 0;
    for (const Info& info : meta->infos) {
      if (contains(old, info.id)) continue;
      infos += info.whole;
      ++count;
    }
    std::vector<Reference> references;
    for (Reference reference : meta->references) {
      if (contains(old, reference.from)) continue;
      std::erase_if(reference.to, [&](std::uint32_t id) { return contains(old, id); });
      if (!reference.to.empty()) references.push_back(std::move(reference));
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
      locations.items.push_back({added[i].first, 0, 0, 0, {{0, dataAt + placed[i].first, placed[i].second}}});
      infos += infoBox(added[i].first, added[i].second);
      ++count;
      references.push_back({"cdsc", added[i].first, {meta->primary}});
    }
    std::string header;
    put(header, count > 0xffff ? 1u << 24 : 0, 4);
    put(header, count, count > 0xffff ? 4 : 2);
    std::string body(metaBox->body.substr(0, 4));
    bool referenced = false;
    for (const Box& child : meta->children) {
      if (child.type == "iinf") {
        putBox(body, "iinf", header + infos);
      } else if (child.type == "iloc") {
        putBox(body, "iloc", writeLocations(locations, fieldSize));
      } else if (child.type == "iref") {
        putBox(body, "iref", writeReferences(references, next > 0xffff));
        referenced = true;
      } else {
        body += child.whole;
      }
    }
    if (!referenced && !references.empty()) putBox(body, "iref", writeReferences(references, next > 0xffff));
    std::string box;
    putBox(box, "meta", body);
    return box;
  };

  // The box's size does not depend on the offsets in it; a shrinking box moves data back, which
  // the unsigned arithmetic gives as well.
  std::uint64_t size = rebuild(0, 0).size();
  if (size > 0xffffffffu) return std::nullopt;
  std::uint64_t shift = size - metaBox->whole.size();
  std::uint64_t dataAt = (dropLast ? last.start : heif.size()) + shift + 8;
  std::string out;
  out.reserve(heif.size() + size + data.size() + 8);
  for (const Box& box : *top) {
    if (&box == &last && dropLast) break;
    if (&box == metaBox) {
      out += rebuild(shift, dataAt);
    } else if (box.toEnd && !data.empty()) {
      // Sized to the end of the file, it would take in the new data: it gets its size.
      if (box.whole.size() > 0xffffffffu) return std::nullopt;
      putBox(out, box.type, std::string_view(file).substr(box.start + 8, box.whole.size() - 8));
    } else {
      out += std::string_view(file).substr(box.start, box.whole.size());
    }
  }
  if (!data.empty()) putBox(out, "mdat", data);
  return out;
}

}  // namespace lensbrook::sips
