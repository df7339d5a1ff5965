// The item tables of a HEIF file's metadata box, read and written field by field: the box walker
// that replaceHeifMetadata rewrites them with. Every reader refuses malformed input with nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sips/iso_boxes.h"

namespace lensbrook::sips::heif {

inline constexpr std::string_view kXmpType = "application/rdf+xml";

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
