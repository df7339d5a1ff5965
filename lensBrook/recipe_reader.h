// A droplet's recipe read back into the form that builds it, so that a saved droplet can be opened,
// changed and saved again.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "lensBrook/droplet_form.h"
#include "shared/property_list.h"

namespace lensbrook {

struct RecipeReading {
  // The form whose build gives exactly the recipe read; missing when there is none.
  std::optional<DropletForm> form;
  // Otherwise why: a key of the "lensBrook" table whose text takes `detail` as its one argument.
  std::string problemKey;
  std::string detail;

  static RecipeReading refused(std::string key, std::string detail) {
    RecipeReading reading;
    reading.problemKey = std::move(key);
    reading.detail = std::move(detail);
    return reading;
  }
};

// Reads `attributes` (the argument list) and `fileAttributes` (the types dictionary), as a droplet's
// two settings files hold them. Succeeds only for a recipe that buildDropletRecipe() makes from the
// form returned, element for element, so saving the form writes the same files again; anything else
// (hand-edited, or from a later version) is refused as a whole. The form's format and quality titles
// are the lower-case names of the recipe; every fixed file-type list gives its entry's position.
RecipeReading readDropletRecipe(const PropertyList& attributes, const PropertyList& fileAttributes);

}  // namespace lensbrook
