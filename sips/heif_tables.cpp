/*
 * Reads and writes a HEIF metadata box's item tables: locations (`iloc`), information (`iinf`) and
 * references (`iref`); readMeta gathers them, with the primary item number (`pitm`), from the
 * box's children. Readers walk each body with a Reader and refuse any layout they cannot place
 * with nullopt, and writers rebuild that layout with put and putBox. Info entries keep views into
 * the parsed bytes, so those bytes must outlive the Meta. Item numbers are 16 bits in the lower
 * versions of each table and 32 bits otherwise.
 */
#include "sips/heif_tables.h"

#include <algorithm>

namespace lensbrook::sips::heif {

std::optional<Locations> readLocations(std::string_view iloc) {
  Reader r(iloc);
  Locations table{int(r.read(1)), 0, {}};
  r.read(3);
  // Two bytes of nibbles give the offset and length sizes, then the base offset size and, from
  // version 1, the index size; only 0, 4 or 8 bytes are accepted.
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
    // A braced initialiser runs left to right, so the id, the construction method (the low four
    // bits, from version 1) and the data reference index are read in file order.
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
  // Every offset, length and base offset is written `fieldSize` bytes wide, so 4 gives the byte
  // 0x44, while the index size is kept.
  put(body, std::uint64_t(fieldSize << 4 | fieldSize), 1);
  put(body, std::uint64_t(fieldSize << 4 | table.indexSize), 1);
  put(body, table.items.size(), idSize);
  for (const Location& item : table.items) {
    put(body, item.id, idSize);
    // The construction method is written as its whole 16-bit field, with the reserved bits zero.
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

std::optional<std::vector<Info>> readInfos(std::string_view iinf) {
  Reader r(iinf);
  int version = int(r.read(1));
  r.read(3);
  // Version 0 counts entries in 16 bits, later versions in 32; the count must equal the number of
  // child boxes.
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
    // An item is XMP when its type is `mime` and its content type, after the skipped name, is the
    // XMP one; `whole` keeps the entry to copy unchanged.
    bool xmp = type == "mime" && e.string() == kXmpType;
    if (!e.ok()) return std::nullopt;
    infos.push_back({id, type == "Exif" || xmp, box.whole});
  }
  return infos;
}

std::string infoBox(std::uint32_t id, std::string_view type) {
  std::string body;
  bool wide = id > 0xffff;
  // Version 2 carries a 16-bit item number and version 3 a 32-bit one, chosen by whether `id`
  // exceeds 0xffff, so 0x10000 gets version 3.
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

std::optional<std::vector<Reference>> readReferences(std::string_view iref) {
  Reader r(iref);
  // Version 0 means 16-bit item numbers and any other version 32-bit ones; each child box's type
  // is the reference type, and its body must be used up exactly.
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

namespace {

// Reads the table in `body` into `into`, counting it in `found`; false when it is malformed.
template <typename Table, typename Read>
bool readOnce(std::string_view body, Read read, Table& into, int& found) {
  auto table = read(body);
  if (!table) return false;
  into = std::move(*table);
  ++found;
  return true;
}

}  // namespace

std::optional<Meta> readMeta(std::string_view body) {
  // The body opens with the metadata box's own version and flags, four bytes, before its children.
  auto children = body.size() >= 4 ? boxesOf(body.substr(4)) : std::nullopt;
  if (!children) return std::nullopt;
  Meta meta{*children, 0, {}, {}, {}};
  int found[4] = {0, 0, 0, 0};
  for (const Box& child : meta.children) {
    bool read = true;
    if (child.type == "pitm") {
      Reader r(child.body);
      // The version and flags word is read whole; only when it is zero is the primary item number
      // 16 bits.
      meta.primary = std::uint32_t(r.read(r.read(4) == 0 ? 2 : 4));
      read = r.ok();
      ++found[0];
    } else if (child.type == "iinf") {
      read = readOnce(child.body, readInfos, meta.infos, found[1]);
    } else if (child.type == "iloc") {
      read = readOnce(child.body, readLocations, meta.locations, found[2]);
    } else if (child.type == "iref") {
      read = readOnce(child.body, readReferences, meta.references, found[3]);
    }
    if (!read) return std::nullopt;
  }
  // The primary item, information and location tables must each appear exactly once and references
  // at most once; other children stay in `children` untouched.
  if (found[0] != 1 || found[1] != 1 || found[2] != 1 || found[3] > 1) return std::nullopt;
  return meta;
}

}  // namespace lensbrook::sips::heif
