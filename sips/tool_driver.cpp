#include "sips/tool_driver.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "shared/path_text.h"
#include "sips/output_file.h"

namespace lensbrook::sips {
namespace {

constexpr const char* kUsage =
    "usage: sips [options] FILE... [--out PATH]\n"
    "  -s artist|copyright|description TEXT   set a text      -d artist|copyright|description\n"
    "  -s format jpeg|tiff|png|gif|jp2|bmp|psd|pict|qtif      -s formatOptions low|normal|high|best|default|1-100\n"
    "  -f horizontal|vertical   -r DEGREES   -p H W   -c H W   -z H W\n"
    "  --resampleWidth W   --resampleHeight H   --resampleHeightWidthMax N   -i\n"
    "  -g pixelHeight -g pixelWidth\n";

// A kill mid-run leaves the target untouched. The result has no name while it is written, except
// for the moment between its link and its rename (or throughout, where the file system has no
// unnamed files); this takes that name away.
void removePendingAndExit(int signal) {
  const char* pending = pendingTempPath();
  if (pending[0] != '\0') ::unlink(pending);
  ::_exit(128 + signal);
}

// The file being worked on, escaped, for the processor-time limit's handler.
std::array<char, 4096> g_current{};

void writeOut(const char* text, std::size_t length) {
  if (::write(STDERR_FILENO, text, length) < 0) return;
}

// The processor-time limit (budget.h) was reached: one error line, then out like a kill.
void outOfTime(int signal) {
  static constexpr char kStart[] = "Error: ";
  static constexpr char kEnd[] = ": used up its processor time budget\n";
  writeOut(kStart, sizeof(kStart) - 1);
  writeOut(g_current.data(), ::strlen(g_current.data()));
  writeOut(kEnd, sizeof(kEnd) - 1);
  removePendingAndExit(signal);
}

void printError(const std::string& message) { std::fprintf(stderr, "Error: %s\n", printableText(message).c_str()); }

}  // namespace

int runTool(int argc, char** argv, const ToolEngine& engine) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto parsed = parseArguments(arguments);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    printError(*error);
    return 2;
  }
  const Plan& plan = std::get<Plan>(parsed);
  if (plan.out && plan.inputs.size() > 1 && !std::filesystem::is_directory(*plan.out)) {
    printError("--out must name a folder when several files are given");
    return 2;
  }
  if (!engine.start(argv[0])) return 1;
  // A signal the caller ignores stays ignored: an ignored file-size limit, for one, makes the write
  // fail instead, which is reported like a full disk. SIGBUS comes from a mapped source file that
  // someone truncated mid-run; SIGABRT and SIGTRAP from a library giving up (GLib does on a failed
  // allocation).
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGBUS, SIGABRT, SIGTRAP}) {
    if (std::signal(signal, removePendingAndExit) == SIG_IGN) std::signal(signal, SIG_IGN);
  }

  int status = 0;
  std::signal(SIGXCPU, outOfTime);
  for (const std::string& input : plan.inputs) {
    std::string shown = printableText(input);
    std::snprintf(g_current.data(), g_current.size(), "%s", shown.c_str());
    if (auto error = engine.process(plan, input)) {
      printError(input + ": " + *error);
      status = 1;
    }
  }
  engine.stop();
  return status;
}

}  // namespace lensbrook::sips
