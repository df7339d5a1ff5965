/*
 * Builds and reads freedesktop desktop-entry and mimeapps.list texts as plain strings, with no
 * file access. dropletDesktopEntry escapes every value and quotes the program for Exec.
 * desktopFileValue undoes those escapes when reading, and dropletOfEntry and
 * withDefaultApplications both rely on it. withDefaultApplications only adds keys that are missing
 * from its group. mimeTypesForExtensions scans shared MIME globs2 lines for simple "*.EXT"
 * patterns.
 */
#include "platform/posix/desktop_entry.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace lensbrook {
namespace {

// A desktop entry's string escapes, which readers undo before anything else.
std::string escapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeValue(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      // Unknown escapes keep only the character after the backslash, so \q gives q.
      default: out += text[i];
    }
  }
  return out;
}

// A path of these characters needs no quotes. Unquoted, it also survives launchers that split Exec
// at spaces and take quotes literally (xdg-open without a desktop environment does).
bool isPlainWord(const std::string& text) {
  // The empty check makes an empty argument get quoted as "" rather than vanish from the Exec
  // line.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',';
  });
}

// One Exec argument: a field code could never come from it, and no character can split it or
// reach a shell.
std::string quoteExecArgument(const std::string& argument) {
  if (isPlainWord(argument)) return argument;
  std::string out = "\"";
  for (char c : argument) {
    // Inside quotes the Exec rules reserve these four characters, and "%" is doubled so no field
    // code can appear: a b%F becomes "a b%%F". escapeValue later doubles each backslash again, the
    // string-level escape that readers undo first.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

// GLib looks for the program before it undoes "%%", so a program path holding "%" would never be
// found there; env finds it instead.
std::string execCommand(const std::string& program) {
  const std::string quoted = quoteExecArgument(program);
  // Example: /x/50%/AppRun is not a plain word, so it gives /usr/bin/env "/x/50%%/AppRun".
  return program.find('%') == std::string::npos ? quoted : "/usr/bin/env " + quoted;
}

std::string bundleTitle(const std::string& bundlePath) {
  // With no slash, npos + 1 wraps to 0 and the whole path is the name; "/p/My.app" gives "My",
  // while ".app" alone stays as it is.
  std::string name = bundlePath.substr(bundlePath.find_last_of('/') + 1);
  const std::string suffix = ".app";
  if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  return name;
}

std::string lowerCase(std::string text) {
  // The cast to unsigned char keeps UTF-8 bytes out of tolower's undefined negative range.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  // A trailing separator adds no empty last part: "a:b:" gives two parts and "" gives none, but
  // "a::b" keeps its empty middle part.
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

}  // namespace

std::string dropletDesktopEntry(const DropletEntry& entry) {
  // " %F" is added after escaping, so the field code stays live and the launcher passes the
  // dropped files and folders there.
  std::string text = "[Desktop Entry]\nType=Application\nName=" + escapeValue(bundleTitle(entry.bundlePath)) +
                     "\nComment=lensBrook droplet: drop photos and folders on it to apply its recipe\n"
                     "Exec=" + escapeValue(execCommand(entry.program)) + " %F\n";
  // TryExec holds a bare path, not a command line, so it is escaped but never quoted.
  if (entry.tryExec) text += "TryExec=" + escapeValue(entry.program) + "\n";
  text += "Icon=" + escapeValue(entry.bundlePath + "/lensBrooklet.svg") + "\n";
  text += "Terminal=false\nCategories=Graphics;\n";
  if (!entry.mimeTypes.empty()) {
    text += "MimeType=";
    for (const std::string& type : entry.mimeTypes) text += type + ";";
    text += "\n";
  }
  // dropletOfEntry reads this key back to recognise entries made for a bundle.
  return text + kDropletKey + "=" + escapeValue(entry.bundlePath) + "\n";
}

std::optional<std::string> dropletOfEntry(const std::string& text) {
  return desktopFileValue(text, "Desktop Entry", kDropletKey);
}

std::optional<std::string> desktopFileValue(const std::string& text, const std::string& group,
                                            const std::string& key) {
  bool inGroup = false;
  for (const std::string& line : splitAt(text, '\n')) {
    // Any line starting with "[" switches group. The first matching key wins, so a duplicate later
    // in the group is never seen.
    if (line.starts_with("[")) {
      inGroup = line == "[" + group + "]";
    } else if (const std::size_t equals = line.find('='); inGroup && equals != std::string::npos) {
      // "Key = value" is allowed: spaces around "=" are not part of either.
      const std::size_t nameEnd = line.find_last_not_of(' ', equals - 1);
      // The name must equal the key exactly: "TryExec = x" matches "TryExec", but "Name[de]=x"
      // does not match "Name".
      if (equals == 0 || nameEnd == std::string::npos || line.compare(0, nameEnd + 1, key) != 0) continue;
      const std::size_t valueStart = line.find_first_not_of(' ', equals + 1);
      // A present but empty value gives "" rather than nullopt, so the key still counts as set.
      return unescapeValue(valueStart == std::string::npos ? "" : line.substr(valueStart));
    }
  }
  return std::nullopt;
}

std::string withDefaultApplications(const std::string& mimeappsList,
                                    const std::map<std::string, std::string>& defaults) {
  const std::string group = "[Default Applications]";
  std::string added;
  for (const auto& [type, desktopId] : defaults) {
    // Any type that already has an entry, even an empty one, keeps it untouched.
    if (!desktopFileValue(mimeappsList, "Default Applications", type)) added += type + "=" + desktopId + ";\n";
  }
  // Returning the input byte for byte lets callers compare with the input and skip writing.
  if (added.empty()) return mimeappsList;
  std::string text = mimeappsList;
  if (!text.empty() && !text.ends_with("\n")) text += "\n";
  // The header counts only as a whole line, either at the very start or right after a newline.
  const std::size_t start = text.starts_with(group + "\n") ? 0 : text.find("\n" + group + "\n");
  if (start == std::string::npos) return text + (text.empty() ? "" : "\n") + group + "\n" + added;
  // New lines go right after the header, before the group's old entries. For "[Default
  // Applications]\nimage/png=a.desktop;\n", start is 0 and body is 23.
  const std::size_t body = text.find('\n', start == 0 ? 0 : start + 1) + 1;
  return text.insert(body, added);
}

std::vector<std::string> mimeTypesForExtensions(const std::vector<std::string>& globs2Texts,
                                                const std::vector<std::string>& extensions) {
  std::vector<std::string> types;
  for (const std::string& extension : extensions) {
    for (const std::string& text : globs2Texts) {
      for (const std::string& line : splitAt(text, '\n')) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = splitAt(line, ':');  // weight:type:glob[:flags]
        if (fields.size() < 3 || !fields[2].starts_with("*.")) continue;
        // The "cs" flag marks a case-sensitive glob; all other globs match ignoring case.
        const bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
        // For example, "50:image/jpeg:*.jpg" yields "jpg", which the extension "JPG" matches
        // case-blind.
        const std::string glob = fields[2].substr(2);
        const bool matches = caseSensitive ? glob == extension : lowerCase(glob) == lowerCase(extension);
        // Each type is kept where it was first found, so the output follows the order of the
        // extensions.
        if (matches && std::find(types.begin(), types.end(), fields[1]) == types.end())
          types.push_back(fields[1]);
      }
    }
  }
  return types;
}

}  // namespace lensbrook
