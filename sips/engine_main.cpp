// The image tool's engine library: every run that needs libvips comes here.
#include <cstdio>
#include <cstdlib>

#include <vips/vips.h>

#include "sips/budget.h"
#include "sips/engine_entry.h"
#include "sips/image_input.h"
#include "sips/metadata.h"
#include "sips/pipeline.h"
#include "sips/tool_driver.h"

namespace {

// Starts libvips; once it has started, here or in the helper this process was forked from, a
// second call returns at once.
bool initVips(const char* argv0) {
  // Starting libvips with its home elsewhere keeps it from loading every optional module at
  // start-up; the pipeline loads them only for the files that need them.
  setenv("VIPSHOME", "/proc/self", 1);
  setenv("VIPS_WARNING", "0", 0);
  // An image read at random is held in memory, within the budget, never in a file in /tmp.
  setenv("VIPS_DISC_THRESHOLD", "2147483648", 1);
  return VIPS_INIT(argv0) == 0;
}

// An operation's class is built on its first use; built before the helper forks, every run
// shares it instead of building it again.
void* refClass(GType type, void*) {
  g_type_class_ref(type);
  return nullptr;
}

bool startVips(const char* argv0) {
  if (!initVips(argv0)) {
    std::fputs("Error: cannot start libvips\n", stderr);
    return false;
  }
  lensbrook::sips::limitMemory();
  lensbrook::sips::setModuleFolder(SIPS_VIPS_MODULE_DIR);
  lensbrook::sips::initMetadata();
  return true;
}

void stopVips() { vips_shutdown(); }

}  // namespace

extern "C" bool lensbrook_sips_engine_prepare(const char* argv0) {
  if (!initVips(argv0)) return false;
  vips_type_map_all(VIPS_TYPE_OPERATION, refClass, nullptr);
  lensbrook::sips::initMetadata();
  return true;
}

extern "C" int lensbrook_sips_engine_main(int argc, char** argv) {
  return lensbrook::sips::runTool(argc, argv, {startVips, lensbrook::sips::processFile, stopVips});
}
