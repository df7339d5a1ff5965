// Reads the recipe of a saved droplet from its two settings files.
#pragma once

#include <string>

#include "lensBrook/recipe_reader.h"
#include "platform/file_system.h"

namespace lensbrook {

class DropletReader {
 public:
  // `files` is owned by the caller and outlives the reader.
  explicit DropletReader(FileSystem& files) : files_(files) {}
  DropletReader(const DropletReader&) = delete;
  DropletReader& operator=(const DropletReader&) = delete;

  // The droplet's bundle for `path`: the path itself, or for the launcher "Name.desktop" that the
  // editor saves beside a bundle, the bundle "Name.app" in the same folder.
  static std::string bundleOfItem(const std::string& path);

  // The recipe of the droplet at `path` (a bundle or its launcher). A missing or unreadable settings
  // file is refused with "OPEN_ERROR_UNREADABLE_TEXT" and the file's path.
  RecipeReading readDropletAtPath(const std::string& path) const;

 private:
  FileSystem& files_;
};

}  // namespace lensbrook
