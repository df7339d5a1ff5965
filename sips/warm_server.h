// The tool's resident helper: one process per user and engine library that holds the library
// loaded and relocated, and forks a fresh child for every run handed to it, so a run pays for its
// pixels and not for loading libvips, while a crash, a leak or a hostile file stays in its child.
//
// libvips itself is never started in the helper: started, it runs threads, and a fork of a process
// with threads is not safe. Each child starts it as the tool would.
#pragma once

#include <string>

namespace lensbrook::sips::warm {

// Starts a helper for `library` listening on `socketPath` (which must not exist), detached from the
// caller's session, descriptors and terminal. True once it listens; false when it could not start
// within a few seconds. The caller should hold the place's lock so that only one starts.
bool startHelper(const std::string& library, const std::string& socketPath);

}  // namespace lensbrook::sips::warm
