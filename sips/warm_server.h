// The tool's resident helper: one process per user and engine library that holds the library
// loaded and relocated, and forks a fresh child for every run handed to it, so a run pays for its
// pixels and not for loading libvips, while a crash, a leak or a hostile file stays in its child.
//
// The helper readies libvips before it forks (its types and classes, the work every run would
// repeat) but starts none of its threads: a fork of a process with threads is not safe, so a helper
// that finds a second thread once libvips is readied exits instead of serving, and the tool runs
// in-process. Each child's work starts the threads it needs.
#pragma once

#include <string>

namespace lensbrook::sips::warm {

// Starts a helper for `library` listening on `socketPath` (which must not exist), detached from the
// caller's session, descriptors and terminal; `argv` is the caller's own, whose strings the helper
// overwrites with its title. True once it listens; false when it could not start within a few
// seconds. The caller should hold the place's lock so that only one starts.
bool startHelper(const std::string& library, const std::string& socketPath, int argc, char** argv);

}  // namespace lensbrook::sips::warm
