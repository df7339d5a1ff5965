// The texts of the desktop files that make droplets known to Linux desktops: launchers, menu
// entries and the user's choice of default programs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lensbrook {

// The key that marks a desktop entry as made for the droplet bundle it names.
inline constexpr const char* kDropletKey = "X-lensBrook-Droplet";

struct DropletEntry {
  std::string bundlePath;             // the droplet, absolute
  std::string program;                // what Exec starts, absolute
  std::vector<std::string> mimeTypes; // empty: no MimeType key
  bool tryExec = false;               // hide the entry once `program` is gone
};

// A whole desktop entry for `entry`; every value escaped and the program quoted so that any path
// (spaces, quotes, "%", backslashes, line breaks, any UTF-8) reaches the program unchanged.
std::string dropletDesktopEntry(const DropletEntry& entry);

// The droplet bundle that the desktop entry `text` was made for, if it is one of ours.
std::optional<std::string> dropletOfEntry(const std::string& text);

// The value of `key` in the group `group` of the desktop-style file `text`, unescaped.
std::optional<std::string> desktopFileValue(const std::string& text, const std::string& group,
                                            const std::string& key);

// `mimeappsList` with `defaults` (type -> desktop id) added to its "Default Applications" group;
// everything already there, including earlier choices for the same types, stays as it was.
std::string withDefaultApplications(const std::string& mimeappsList,
                                    const std::map<std::string, std::string>& defaults);

// The MIME types of files named "*.EXT", for each of `extensions`, from the shared MIME database's
// `globs2` texts (most preferred first). Matching ignores case unless a glob asks for it; the types
// come out in the order of the extensions, each once.
std::vector<std::string> mimeTypesForExtensions(const std::vector<std::string>& globs2Texts,
                                                const std::vector<std::string>& extensions);

}  // namespace lensbrook
