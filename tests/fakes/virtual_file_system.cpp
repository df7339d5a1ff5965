/*
 * Keeps the whole tree in one map from normalized absolute path to node, and each folder also
 * lists its children's names in creation order. Lookups go through resolvedName, which walks a
 * path one component at a time and follows links. Setup goes through make, which creates missing
 * parent folders so the map and the children lists stay in step. Every FileSystem call journals
 * itself, then consults the map and the fault sets, which match the path exactly as it was passed.
 */
#include "tests/fakes/virtual_file_system.h"

#include <algorithm>
#include <vector>

namespace lensbrook::fakes {
namespace {

// The appended '/' flushes the last part. Empty parts and "." are dropped, and ".." pops the
// previous part: "/a/./b/../c" gives {"a","c"}, and "/../x" gives {"x"} because ".." at the top
// has nothing to pop.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + "/") {
    if (c != '/') {
      part += c;
      continue;
    }
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  return parts;
}

// Avoids a double slash under the root: childOf("/", "a") is "/a", while childOf("/a", "b") is
// "/a/b".
std::string childOf(const std::string& parent, const std::string& name) {
  return parent == "/" ? "/" + name : parent + "/" + name;
}

std::string normalized(const std::string& path) {
  std::string out;
  for (const auto& part : components(path)) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Expects a normalized path: "/a/b" gives "/a", while "/a" and a path with no slash both give "/".
std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  const auto parts = components(path);
  return parts.empty() ? "/" : parts.back();
}

}  // namespace

// Single spaces with no leading one, as used in the process runner's journal lines.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " ") + part;
  return out;
}

// The name is added to its parent's children only when the node is new, so adding the same path
// again keeps one entry but overwrites its kind. The root is made a directory before anything
// else.
VirtualFileSystem::Node& VirtualFileSystem::make(const std::string& rawPath, Kind kind) {
  const std::string path = normalized(rawPath);
  if (!nodes_.count("/")) nodes_["/"].kind = Kind::Directory;
  if (path != "/" && !nodes_.count(path)) {
    const std::string parent = parentOf(path);
    // Recursing registers the missing parent as a directory in its own parent. Indexing
    // nodes_[parent] directly would make a File node that no folder lists.
    if (!nodes_.count(parent)) make(parent, Kind::Directory);
    nodes_[parent].children.push_back(lastComponent(path));
  }
  Node& node = nodes_[path];
  node.kind = kind;
  return node;
}

void VirtualFileSystem::addFile(const std::string& path, const std::string& contents, FileTime date) {
  Node& node = make(path, Kind::File);
  node.contents = contents;
  node.date = date;
}

void VirtualFileSystem::addDirectory(const std::string& path, FileTime date) { make(path, Kind::Directory).date = date; }

void VirtualFileSystem::addLink(const std::string& path, const std::string& target) {
  make(path, Kind::Link).target = target;
}

std::string VirtualFileSystem::entryName(const std::string& path) const {
  // Only the folder is resolved, so a link in the last component is named, not followed: with "/l"
  // linking to "/real", entryName("/l/x") is "/real/x" and entryName("/real/l") stays "/real/l".
  const std::string folder = resolvedName(parentOf(normalized(path)));
  if (folder.empty() || nodes_.at(folder).kind != Kind::Directory) return "";
  return childOf(folder, lastComponent(path));
}

std::string VirtualFileSystem::resolvedName(const std::string& path) const {
  std::string current = "/";
  // Reversed so that back() is always the next component, letting the walk treat pending as a
  // stack.
  std::vector<std::string> pending = components(path);
  std::reverse(pending.begin(), pending.end());
  int linksFollowed = 0;
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    const std::string next = childOf(current, name);
    const auto it = nodes_.find(next);
    // Any missing component, including one past a dangling link, ends the walk with "".
    if (it == nodes_.end()) return "";
    if (it->second.kind != Kind::Link) {
      current = next;
      continue;
    }
    if (++linksFollowed > 40) return "";  // a loop of links
    const std::string& target = it->second.target;
    // A relative target is joined to the link's folder; either way the walk restarts at the root.
    const auto targetParts = components(target.starts_with('/') ? target : current + "/" + target);
    current = "/";
    // The target's components go in front of what is left: resolving "/l/x" with "/l" linking to
    // "b" continues as "/b/x".
    pending.insert(pending.end(), targetParts.rbegin(), targetParts.rend());
  }
  // With an empty map even "/" is absent, so nothing resolves until something has been added.
  return nodes_.count(current) ? current : "";
}

const VirtualFileSystem::Node* VirtualFileSystem::resolve(const std::string& path) const {
  const std::string real = resolvedName(path);
  if (real.empty()) return nullptr;
  const auto it = nodes_.find(real);
  return it == nodes_.end() ? nullptr : &it->second;
}

VirtualFileSystem::Node* VirtualFileSystem::resolveMutable(const std::string& path) {
  return const_cast<Node*>(resolve(path));
}

bool VirtualFileSystem::hasFile(const std::string& path) const {
  const Node* node = resolve(path);
  return node && node->kind == Kind::File;
}

std::string VirtualFileSystem::contents(const std::string& path) const {
  const Node* node = resolve(path);
  return node && node->kind == Kind::File ? node->contents : "";
}

FileTime VirtualFileSystem::dateOf(const std::string& path) const {
  const Node* node = resolve(path);
  // Links are followed, so a link reports its target's date.
  return node ? node->date : -1;
}

bool VirtualFileSystem::exists(const std::string& path) {
  record("exists " + path);
  return resolve(path) != nullptr;
}

bool VirtualFileSystem::isDirectory(const std::string& path) {
  record("isDirectory " + path);
  const Node* node = resolve(path);
  return node && node->kind == Kind::Directory;
}

bool VirtualFileSystem::isPackage(const std::string& path) {
  record("isPackage " + path);
  const Node* node = resolve(path);
  // The ".app" test uses the name as given, not the resolved target's name.
  return node && node->kind == Kind::Directory && lastComponent(path).ends_with(".app");
}

// Names are listed depth first, each folder before its contents, relative to the listed folder.
// Links are listed but never descended into, and an unlistable folder below shows only its own
// name.
void VirtualFileSystem::listBelow(const std::string& path, const std::string& relative,
                                  std::vector<std::string>& out) const {
  const auto it = nodes_.find(path);
  if (it == nodes_.end() || unlistable.count(path)) return;
  for (const auto& name : it->second.children) {
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    out.push_back(rel);
    const std::string child = childOf(path, name);
    if (nodes_.at(child).kind == Kind::Directory) listBelow(child, rel, out);
  }
}

std::vector<std::string> VirtualFileSystem::listTree(const std::string& dir) {
  record("listTree " + dir);
  std::vector<std::string> out;
  const Node* node = resolve(dir);
  // The unlistable check here uses the normalized path as given; folders further down are checked
  // by their resolved paths in listBelow.
  if (node && node->kind == Kind::Directory && !unlistable.count(normalized(dir))) {
    listBelow(resolvedName(dir), "", out);
  }
  return out;
}

std::string VirtualFileSystem::displayName(const std::string& path) {
  record("displayName " + path);
  return lastComponent(path);
}

std::optional<std::string> VirtualFileSystem::resolvedPath(const std::string& path) {
  record("resolvedPath " + path);
  const std::string real = resolvedName(path);
  return real.empty() ? std::nullopt : std::optional(real);
}

std::optional<std::string> VirtualFileSystem::readFile(const std::string& path) {
  record("readFile " + path);
  const Node* node = resolve(path);
  if (unreadable.count(path) || !node || node->kind != Kind::File) return std::nullopt;
  return node->contents;
}

bool VirtualFileSystem::writeFileAtomically(const std::string& path, const std::string& contents) {
  record("writeFileAtomically " + path);
  const Node* parent = resolve(parentOf(normalized(path)));
  const Node* existing = resolve(path);
  // A write through a resolving link lands on the target; otherwise a new file is made in the
  // resolved folder. A path naming a folder or a link to one fails.
  if (readOnly.count(path) || !parent || parent->kind != Kind::Directory) return false;
  if (existing && existing->kind != Kind::File) return false;
  const std::string real = existing ? resolvedName(path) : childOf(resolvedName(parentOf(normalized(path))), lastComponent(path));
  // An overwritten file keeps its date; a new file gets 0.
  addFile(real, contents, existing ? existing->date : 0);
  return true;
}

std::optional<FileTime> VirtualFileSystem::creationDate(const std::string& path) {
  record("creationDate " + path);
  const Node* node = resolve(path);
  if (unreadable.count(path) || !node) return std::nullopt;
  return node->date;
}

bool VirtualFileSystem::setCreationDate(const std::string& path, FileTime date) {
  record("setCreationDate " + path + " " + std::to_string(date));
  Node* node = resolveMutable(path);
  if (readOnly.count(path) || !node) return false;
  node->date = date;
  return true;
}

NewFile VirtualFileSystem::createNewFile(const std::string& path) {
  record("createNewFile " + path);
  const std::string entry = entryName(path);
  if (entry.empty()) return NewFile::Failed;
  // Any node already at the entry is Taken, even a folder or a dangling link. Because read-only is
  // checked afterwards, a taken read-only path still reports Taken.
  if (nodes_.count(entry)) return NewFile::Taken;
  if (readOnly.count(path)) return NewFile::Failed;
  addFile(entry);
  return NewFile::Created;
}

bool VirtualFileSystem::removeEmptyFile(const std::string& path) {
  record("removeEmptyFile " + path);
  const std::string entry = entryName(path);
  const auto it = nodes_.find(entry);
  // Only an empty plain file at the entry itself is removed; a link there is neither followed nor
  // removed.
  if (it == nodes_.end() || it->second.kind != Kind::File || !it->second.contents.empty()) return false;
  nodes_.erase(it);
  auto& siblings = nodes_.at(parentOf(entry)).children;
  // The name is also dropped from the parent's children, so later listings match the map.
  siblings.erase(std::find(siblings.begin(), siblings.end(), lastComponent(entry)));
  return true;
}

bool VirtualFileSystem::copyFile(const std::string& from, const std::string& to) {
  record("copyFile " + from + " " + to);
  const Node* source = resolve(from);
  const Node* parent = resolve(parentOf(normalized(to)));
  // The destination is checked literally: any node at the normalized path, even a dangling link,
  // blocks the copy.
  if (!source || source->kind != Kind::File || readOnly.count(to) || nodes_.count(normalized(to))) return false;
  if (!parent || parent->kind != Kind::Directory) return false;
  const Node copy = *source;
  addFile(to, copy.contents, copy.date);
  return true;
}

// Links are copied as links with their target text, not followed. make registers each copied name
// in its new parent, so children keep the source order.
void VirtualFileSystem::copyNode(const std::string& from, const std::string& to) {
  const Node source = nodes_.at(from);
  Node& target = make(to, source.kind);
  target.contents = source.contents;
  target.target = source.target;
  target.date = source.date;
  for (const auto& name : source.children) copyNode(childOf(from, name), childOf(to, name));
}

bool VirtualFileSystem::copyTree(const std::string& from, const std::string& to) {
  record("copyTree " + from + " " + to);
  // Only the source is resolved, so copying a link to a folder copies the folder itself.
  const std::string real = resolvedName(from);
  const Node* parent = resolve(parentOf(normalized(to)));
  if (real.empty() || readOnly.count(to) || nodes_.count(normalized(to))) return false;
  if (!parent || parent->kind != Kind::Directory) return false;
  copyNode(real, normalized(to));
  return true;
}

}  // namespace lensbrook::fakes
