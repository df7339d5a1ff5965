// The tool's resident helper: runs handed to it behave as runs in-process, each in a child of its
// own that nothing else can reach.
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "warm_fixture.h"

namespace lensbrook::sips::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

struct SameAsInProcess {
  Args args;  // "{a}" and "{t}" stand for a JPEG and a TIFF in the working folder
  const char* output;  // the file the run writes, compared byte for byte, if any
};

// Through the helper the tool says and writes exactly what it does in-process: output, errors,
// status, result bytes, relative paths from its own folder and the umask on new files. One helper
// serves every run.
TEST_F(WarmHelper, RunsMatchInProcessRunsByteForByte) {
  makeNoise("a.jpg");
  makeNoise("t.tif");
  const SameAsInProcess cases[] = {
      {{"--resampleHeightWidthMax", "100", "a.jpg", "--out", "small.jpg"}, "small.jpg"},
      {{"-r", "90", "-s", "format", "png", "t.tif", "--out", "turned.png"}, "turned.png"},
      {{"-g", "pixelHeight", "-g", "pixelWidth", "t.tif"}, nullptr},
      {{"-f", "vertical", "missing.jpg"}, nullptr},
      {{"-z", "abc", "10", "a.jpg"}, nullptr},
      {{}, nullptr},
  };
  ::umask(027);
  pid_t firstHelper = 0;
  for (const auto& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    ToolRun cold = tool(c.args, false, dir_.string());
    std::string coldBytes = c.output ? readBytes(path(c.output)) : "";
    auto coldMode = c.output ? fs::status(path(c.output)).permissions() : fs::perms::none;
    if (c.output) fs::remove(path(c.output));
    ToolRun warm = tool(c.args, true, dir_.string());
    EXPECT_EQ(warm.status, cold.status) << label;
    EXPECT_EQ(warm.out, cold.out) << label;
    EXPECT_EQ(warm.err, cold.err) << label;
    if (c.output) {
      EXPECT_FALSE(coldBytes.empty()) << label;
      EXPECT_TRUE(readBytes(path(c.output)) == coldBytes) << label;
      EXPECT_EQ(fs::status(path(c.output)).permissions(), coldMode) << label;
    }
    if (c.args.size() > 1 && !firstHelper) firstHelper = onlyHelper();
  }
  ::umask(022);
  EXPECT_NE(firstHelper, 0);
  EXPECT_EQ(onlyHelper(), firstHelper);
}

// Two droplets at once: their runs go to the one helper side by side and every result is whole.
TEST_F(WarmHelper, TwoBatchesAtOnce) {
  constexpr int kItems = 4;
  for (int batch = 0; batch < 2; ++batch)
    for (int item = 0; item < kItems; ++item) makeNoise("b" + std::to_string(batch) + "-" + std::to_string(item) + ".jpg");
  std::atomic<int> failures{0};
  std::vector<pid_t> pids[2];
  auto batch = [&](int which) {
    for (int item = 0; item < kItems; ++item) {
      std::string name = path("b" + std::to_string(which) + "-" + std::to_string(item) + ".jpg");
      int status = 0;
      pid_t pid = 0;
      std::string tool = SIPS_TOOL_PATH;
      std::vector<char*> argv{tool.data(), const_cast<char*>("--resampleHeightWidthMax"), const_cast<char*>("64"),
                              name.data(), nullptr};
      std::vector<std::string> place{"XDG_RUNTIME_DIR=" + runtime_};
      std::vector<char*> envp = environmentWith(place);
      if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0 || ::waitpid(pid, &status, 0) != pid ||
          status != 0)
        ++failures;
    }
  };
  std::thread first(batch, 0), second(batch, 1);
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
  for (int b = 0; b < 2; ++b)
    for (int item = 0; item < kItems; ++item)
      EXPECT_EQ(sizeOf(path("b" + std::to_string(b) + "-" + std::to_string(item) + ".jpg")), std::make_pair(64, 48));
  EXPECT_NE(onlyHelper(), 0);
}

// The child gets the tool's environment as it stands: of two variables of one name the first
// counts, as it does for the tool itself (here: where the thumbnails go).
TEST_F(WarmHelper, TheEnvironmentArrivesAsItStands) {
  std::string photo = makeNoise("photo.jpg");
  std::string tool = SIPS_TOOL_PATH;
  std::vector<std::string> given{"XDG_RUNTIME_DIR=" + runtime_, "XDG_CACHE_HOME=" + path("first"),
                                 "XDG_CACHE_HOME=" + path("second")};
  for (int run = 0; run < 2; ++run) {  // the first run starts the helper, the second finds it
    std::vector<char*> argv{tool.data(), const_cast<char*>("-i"), const_cast<char*>("-f"),
                            const_cast<char*>("horizontal"), photo.data(), nullptr};
    std::vector<char*> envp = environmentWith(given);
    pid_t pid = 0;
    int status = -1;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(path("first/thumbnails/normal"))) << run;
    EXPECT_FALSE(fs::exists(path("second"))) << run;
    fs::remove_all(path("first"));
  }
  EXPECT_NE(onlyHelper(), 0);
}

// The helper keeps none of the descriptors of the tool that started it: a droplet reading a run's
// output to its end gets the end when the tool ends, although the helper lives on.
TEST_F(WarmHelper, TheOutputEndsWithTheTool) {
  std::string tiff = makeNoise("t.tif");
  ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  FILE* tool = ::popen((std::string(SIPS_TOOL_PATH) + " -g pixelWidth " + tiff).c_str(), "r");
  ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_NE(tool, nullptr);
  std::string out;
  char buffer[256];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, tool)) out.append(buffer, got);
  EXPECT_EQ(::pclose(tool), 0);
  EXPECT_EQ(out, tiff + "\n  pixelWidth: 200\n");
  EXPECT_NE(onlyHelper(), 0);
}

// A run that crashes takes its own tool down with the same signal, and nothing else: a run that
// starts while it hangs and one after it go through the same helper and succeed.
TEST_F(WarmHelper, ACrashedRunHurtsNoOtherRun) {
  rlimit noCore{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
  std::string large = makeLargeNoise("large.png");
  std::string photo = makeNoise("photo.jpg");
  ASSERT_EQ(tool({"-f", "vertical", photo}).status, 0);
  pid_t helper = onlyHelper();
  ASSERT_NE(helper, 0);

  pid_t doomed = start({"-r", "33", "-s", "format", "tiff", large, "--out", path("doomed.tif")});
  std::vector<pid_t> child;
  ASSERT_TRUE(eventually([&] { return !(child = runningChildrenOf(helper)).empty(); }));
  ::kill(child[0], SIGSTOP);
  ToolRun meanwhile = tool({"-f", "horizontal", photo});
  EXPECT_EQ(meanwhile.status, 0) << meanwhile.err;
  ::kill(child[0], SIGSEGV);
  ::kill(child[0], SIGCONT);
  int status = 0;
  finish(doomed, &status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;

  ToolRun after = tool({"--resampleWidth", "50", photo});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(sizeOf(photo).first, 50);
  EXPECT_EQ(onlyHelper(), helper);
}

// A tool killed outright does not leave its run going: the child is told to stop, removes what it
// was writing, and is gone; the source is untouched. The child is held still meanwhile, so that it
// cannot finish on its own.
TEST_F(WarmHelper, AKilledToolLeavesNoRunBehind) {
  std::string large = makeLargeNoise("large.png");
  std::string original = readBytes(large);
  ASSERT_EQ(tool({"-f", "vertical", makeNoise("warmup.jpg")}).status, 0);
  pid_t helper = onlyHelper();
  ASSERT_NE(helper, 0);
  fs::create_directory(path("out"));
  pid_t victim = start({"-r", "33", "-s", "format", "tiff", large, "--out", path("out/turned.tif")});
  std::vector<pid_t> child;
  ASSERT_TRUE(eventually([&] { return !(child = runningChildrenOf(helper)).empty(); }));
  ::kill(child[0], SIGSTOP);
  ::kill(victim, SIGKILL);
  finish(victim);
  ::kill(child[0], SIGCONT);
  EXPECT_TRUE(waitGone(child[0]));
  EXPECT_TRUE(readBytes(large) == original);
  EXPECT_EQ(listFolder(path("out")), std::vector<std::string>{});
  EXPECT_EQ(onlyHelper(), helper);
}

// SIGTERM and SIGINT to the tool end the child's run as they end a run in-process, and the tool
// ends only after its child: status 128 + the signal, nothing half written left behind.
TEST_F(WarmHelper, SignalsToTheToolReachTheRun) {
  std::string large = makeLargeNoise("large.png");
  ASSERT_EQ(tool({"-f", "vertical", makeNoise("warmup.jpg")}).status, 0);
  pid_t helper = onlyHelper();
  for (int signal : {SIGTERM, SIGINT}) {
    fs::create_directory(path("out"));
    pid_t run = start({"-r", "33", "-s", "format", "tiff", large, "--out", path("out/turned.tif")});
    std::vector<pid_t> child;
    ASSERT_TRUE(eventually([&] { return !(child = runningChildrenOf(helper)).empty(); }));
    ::kill(child[0], SIGSTOP);
    ::kill(run, signal);
    ::kill(child[0], SIGCONT);
    ToolRun ended = finish(run);
    EXPECT_EQ(ended.status, 128 + signal) << ended.err;
    EXPECT_TRUE(::kill(child[0], 0) != 0 && errno == ESRCH) << "the tool ended before its run";
    EXPECT_EQ(listFolder(path("out")), std::vector<std::string>{});
    fs::remove_all(path("out"));
  }
}
}  // namespace
}  // namespace lensbrook::sips::testing
