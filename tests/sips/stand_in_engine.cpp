// Takes the engine library's place beside a copy of the tool. Its runs only say which process ran
// them; asked to by the environment, it leaves a thread running while it readies, as a library
// might.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sips/engine_entry.h"

extern "C" bool lensbrook_sips_engine_prepare(const char*) {
  if (std::getenv("STAND_IN_ENGINE_THREAD")) std::thread([] {
      for (;;) ::pause();
    }).detach();
  return true;
}

extern "C" int lensbrook_sips_engine_main(int, char**) {
  std::printf("ran in %d\n", int(::getpid()));
  return 0;
}
