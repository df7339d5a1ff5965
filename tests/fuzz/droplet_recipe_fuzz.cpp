// Open Droplet reads a droplet's two settings files, which anyone can edit. The input is the types
// file, a NUL byte, then the attribute file. A recipe that is read must build again exactly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lensBrook/droplet_reader.h"
#include "lensBrook/droplet_writer.h"
#include "lensBrook/recipe_builder.h"
#include "tests/fakes/virtual_file_system.h"

using namespace lensbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  fakes::VirtualFileSystem files;
  files.addFile(std::string("/D.app") + kDropletTypesFile, std::string(input.substr(0, split)));
  if (split != std::string_view::npos) {
    files.addFile(std::string("/D.app") + kDropletAttributesFile, std::string(input.substr(split + 1)));
  }
  const RecipeReading reading = DropletReader(files).readDropletAtPath("/D.desktop");
  if (!reading.form) return 0;
  const DropletRecipe again = buildDropletRecipe(*reading.form);
  const std::optional<std::string> attributes = files.readFile(std::string("/D.app") + kDropletAttributesFile);
  const std::optional<PropertyList> list = attributes ? parsePropertyList(*attributes) : std::nullopt;
  if (!list || PropertyList::stringArray(again.attributes) != *list) std::abort();
  return 0;
}
