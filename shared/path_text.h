// Path arithmetic on byte strings, without touching the file system.
#pragma once

#include <string>
#include <string_view>

namespace lensbrook {

// `path` without slashes at its end, except a lone "/": "a/b//" -> "a/b", "//" -> "/".
std::string withoutTrailingSlashes(const std::string& path);

// The last component of `path`, trailing slashes ignored: "a/b/" -> "b", "/" -> "/", "" -> "".
std::string lastPathComponent(const std::string& path);

// The folder holding `path`, trailing slashes ignored: "a/b" -> "a", "/a" -> "/", "a" -> ".".
std::string parentPath(const std::string& path);

// `path` joined to `folder` unless it is absolute; the bytes of `path` are kept as they are.
std::string absolutePath(const std::string& folder, const std::string& path);

// The start of a hidden temporary name beside the file named `name`: "." and the name, cut so that
// a suffix of up to 50 bytes still fits the 255-byte limit on a name ("photo.jpg" -> ".photo.jpg.").
std::string hiddenNameStem(const std::string& name);

// `text` as it may be written to a terminal or a log: control characters (C0, DEL and C1), bytes
// that are not UTF-8, and the backslash become escapes ("\x1b", "\n", "\\"), so a file name can
// neither drive the terminal nor pose as another name. Line feeds stay when `keepLineFeeds`.
std::string printableText(std::string_view text, bool keepLineFeeds = false);

}  // namespace lensbrook
