#include "tests/droplet_integration/droplet_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string_view>

// The process environment, walked in drop() to pass most variables on to the droplet.
extern char** environ;

namespace lensbrook::testing {

void DropletFixture::SetUp() {
  ASSERT_TRUE(files.copyTree(LENSBROOKLET_BUNDLE, droplet));
  ::unlink(tool.c_str());
  ASSERT_TRUE(files.copyFile(FAKE_SIPS, tool));
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  std::optional<std::string> table =
      files.readFile(droplet + "/Contents/Resources/en.lproj/lensBrookletEngine.strings");
  ASSERT_TRUE(table.has_value());
  // logLine formats expected lines from the bundle's own English table, so expectations follow
  // whatever wording the droplet ships.
  texts = StringTable(parsePropertyList(*table));
}

void DropletFixture::writeRecipe(const std::optional<std::vector<std::string>>& attributes,
                                 const std::optional<PropertyList>& types) {
  std::string resources = droplet + "/Contents/Resources/";
  // A nullopt argument skips the write, so whatever file is already in the bundle stays in place.
  if (attributes) {
    ASSERT_TRUE(files.writeFileAtomically(resources + "dropletAttributes.plist",
                                          toXmlPropertyList(PropertyList::stringArray(*attributes))));
  }
  if (types) {
    ASSERT_TRUE(files.writeFileAtomically(resources + "dropletTypes.plist", toXmlPropertyList(*types)));
  }
}

DropletRun DropletFixture::drop(const std::vector<std::string>& arguments, const std::string& input,
                                const std::string& folder, const std::string& runName) {
  // The runName prefix keeps the input, out and err files of concurrent runs apart.
  std::string inputPath = temp / (runName + "input.txt"), outPath = temp / (runName + "out.txt"),
              errPath = temp / (runName + "err.txt");
  files.writeFileAtomically(inputPath, input);
  std::string executable = launcher;
  // Each argv entry points into a string in `owned` or `executable`, which must both outlive
  // posix_spawn.
  std::vector<char*> argv = {executable.data()};
  std::vector<std::string> owned = arguments;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // No display: the droplet runs in the terminal whatever the test runs in.
  // Batch reports go to the test's own state folder, never the user's.
  std::vector<std::string> variables = {"FAKE_SIPS_RECORD=" + recordPath, "XDG_STATE_HOME=" + stateHome};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string_view text = *variable;
    bool names = text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=") ||
                 text.starts_with("QT_QPA_PLATFORM=");
    if (!names) variables.push_back(*variable);
  }
  // The fixture's own `environment` entries come last.
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child opens its stdin, stdout and stderr itself before exec, so the droplet reads `input`
  // and writes into the run's files.
  posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string workingFolder = folder.empty() ? temp.path() : folder;
  // A non-portable extension that changes the child's working folder before exec.
  posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  pid_t pid = -1;
  DropletRun run;
  if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    // Retries until the child has been reaped.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A death by signal gives -1; a failed spawn leaves the default -1 as well.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The output files are read even when the spawn failed, and an unreadable file gives an empty
  // string.
  run.out = files.readFile(outPath).value_or("");
  run.err = files.readFile(errPath).value_or("");
  return run;
}

// The record holds, for each call, a decimal argument count on its own line followed by that many
// NUL-terminated arguments; "2\n-r\0" "90\0" yields {"-r", "90"}.
std::vector<Call> DropletFixture::calls() {
  std::vector<Call> all;
  std::string record = files.readFile(recordPath).value_or("");
  std::size_t at = 0;
  while (at < record.size()) {
    std::size_t lineEnd = record.find('\n', at);
    std::size_t count = std::stoul(record.substr(at, lineEnd - at));
    at = lineEnd + 1;
    Call call;
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t end = record.find('\0', at);
      call.push_back(record.substr(at, end - at));
      at = end + 1;
    }
    all.push_back(call);
  }
  return all;
}

std::string DropletFixture::logLine(const std::string& key, const std::string& path) {
  return texts.format(key, {path});
}

void DropletFixture::makeFile(const std::string& path, const std::string& contents, FileTime date) {
  writeText(path, contents);
  ASSERT_TRUE(files.setCreationDate(path, date));
}

// A newline is prefixed to `text` and `line` is framed in newlines, so only whole lines match.
// Searching again from at + 1 counts adjacent equal lines: text "a\na\n" with line "a" counts 2. A
// final line without a trailing newline is never counted.
int countLines(const std::string& text, const std::string& line) {
  std::string framed = "\n" + text, wanted = "\n" + line + "\n";
  int count = 0;
  for (std::size_t at = framed.find(wanted); at != std::string::npos; at = framed.find(wanted, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace lensbrook::testing
