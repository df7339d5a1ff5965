// Making a saved droplet usable from the desktop: something to drop files on where it was saved,
// and an "Open With" entry for what it accepts.
#pragma once

#include <string>
#include <vector>

namespace lensbrook {

class DesktopRegistration {
 public:
  virtual ~DesktopRegistration() = default;

  // Puts a launcher `Name.desktop` beside the droplet bundle `Name.app` at `bundlePath` (absolute)
  // and hides the bundle in its folder, so that file managers show one item that runs the droplet
  // on whatever is dropped on it, and (where they honour hiding) no drop lands inside the bundle.
  // A file of that name that is not a launcher of this bundle is left alone. Returns false, having
  // logged one line, when the launcher could not be placed.
  virtual bool placeLauncher(const std::string& bundlePath) = 0;

  // Registers (or refreshes) the droplet with the desktop's menus and "Open With" for files named
  // with one of `extensions` (lower case, without dot) and for folders, without becoming the
  // program that opens any of them by default; entries of droplets that no longer exist go.
  // Returns false, having logged one line and left no partial entry, when it cannot.
  virtual bool registerDroplet(const std::string& bundlePath, const std::vector<std::string>& extensions) = 0;
};

}  // namespace lensbrook
