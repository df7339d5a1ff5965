/*
 * Maps a chosen item to its droplet bundle and reads the two property-list settings files inside
 * it. It then hands both, as parsed, to readDropletRecipe. It reads only through the FileSystem it
 * was given.
 */
#include "lensBrook/droplet_reader.h"

#include <optional>
#include <string_view>

#include "lensBrook/droplet_writer.h"
#include "shared/property_list.h"

namespace lensbrook {

namespace {

constexpr std::string_view kLauncherSuffix = ".desktop";

}  // namespace

// Only the exact suffix counts: "/x/Photos.desktop" becomes "/x/Photos.app", and any other path,
// such as a bundle, comes back unchanged.
std::string DropletReader::bundleOfItem(const std::string& path) {
  if (!std::string_view(path).ends_with(kLauncherSuffix)) return path;
  return path.substr(0, path.size() - kLauncherSuffix.size()) + ".app";
}

RecipeReading DropletReader::readDropletAtPath(const std::string& path) const {
  const std::string bundle = bundleOfItem(path);
  // Reading stops at the first failure, so a broken attributes file is reported before the types
  // file is tried.
  std::optional<PropertyList> settings[2];
  const std::string files[2] = {bundle + kDropletAttributesFile, bundle + kDropletTypesFile};
  for (int i = 0; i < 2; ++i) {
    const std::optional<std::string> bytes = files_.readFile(files[i]);
    settings[i] = bytes ? parsePropertyList(*bytes) : std::nullopt;
    if (!settings[i]) return RecipeReading::refused("OPEN_ERROR_UNREADABLE_TEXT", files[i]);
  }
  return readDropletRecipe(*settings[0], *settings[1]);
}

}  // namespace lensbrook
