#include "sips/heif_boxes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sips/heif_tables.h"

namespace lensbrook::sips {
namespace {

using namespace heif;

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::optional<std::string> replaceHeifMetadata(std::string_view heif, std::string_view tiff, std::string_view xmp) {
  auto top = boxesOf(heif, true);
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
  // Every extent in this file must lie whole in the body of a media data box, the old items' apart
  // from every other item's, so their bytes can be zeroed and nothing else moves but with its box.
  auto inMediaData = [&](std::uint64_t start, std::uint64_t end) {
    return std::any_of(top->begin(), top->end(), [&](const Box& box) {
      std::uint64_t body = box.start + box.whole.size() - box.body.size();
      return box.type == "mdat" && start >= body && end <= box.start + box.whole.size();
    });
  };
  std::vector<std::pair<std::uint64_t, std::uint64_t>> kept, erased;  // start, end
  for (const Location& item : meta->locations.items) {
    bool here = item.method == 0 && item.dataReference == 0;
    if (contains(old, item.id) && !here) return std::nullopt;
    if (!here) continue;
    for (const Extent& extent : item.extents) {
      std::uint64_t at = item.base + extent.offset;
      if (at < item.base || extent.length == 0 || at > heif.size() || extent.length > heif.size() - at ||
          !inMediaData(at, at + extent.length)) {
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

  // References from the old items go; references to them lose them.
  std::vector<Reference> references;
  for (Reference reference : meta->references) {
    if (contains(old, reference.from)) continue;
    std::erase_if(reference.to, [&](std::uint32_t id) { return contains(old, id); });
    if (!reference.to.empty()) references.push_back(std::move(reference));
  }
  // The new items take the numbers after every other one kept, the old ones' when they came last,
  // so that edit after edit the numbers stay where they were.
  std::uint32_t next = meta->primary;
  auto consider = [&](std::uint32_t id) { next = contains(old, id) ? next : std::max(next, id); };
  for (const Info& info : meta->infos) consider(info.id);
  for (const Location& item : meta->locations.items) consider(item.id);
  for (const Reference& reference : references) {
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
    std::vector<Reference> withNew = references;
    for (std::size_t i = 0; i < added.size(); ++i) {
      locations.items.push_back({added[i].first, 0, 0, 0, {{0, dataAt + placed[i].first, placed[i].second}}});
      infos += infoBox(added[i].first, added[i].second);
      ++count;
      withNew.push_back({"cdsc", added[i].first, {meta->primary}});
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
        putBox(body, "iref", writeReferences(withNew, next > 0xffff));
        referenced = true;
      } else {
        body += child.whole;
      }
    }
    if (!referenced && !withNew.empty()) putBox(body, "iref", writeReferences(withNew, next > 0xffff));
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
