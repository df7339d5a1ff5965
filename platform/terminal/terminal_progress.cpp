#include "platform/terminal/terminal_progress.h"

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "shared/path_text.h"

namespace lensbrook {
namespace {

volatile sig_atomic_t interrupted = 0;
// Where the first Ctrl+C is acknowledged at once, since the item under way may take a while; the
// handler can only write to a descriptor, not to the stream.
volatile sig_atomic_t acknowledgeFd = -1;
volatile sig_atomic_t lineIsOpen = 0;  // the status line is being redrawn in place: end it first
constexpr char kStopping[] = "\nStopping after this item; Ctrl+C again quits now.\n";

extern "C" void noteInterrupt(int) {
  interrupted = 1;
  if (acknowledgeFd < 0) return;
  const char* text = lineIsOpen ? kStopping : kStopping + 1;
  const ssize_t written = ::write(acknowledgeFd, text, lineIsOpen ? sizeof kStopping - 1 : sizeof kStopping - 2);
  static_cast<void>(written);  // nothing to be done about a closed terminal
}

}  // namespace

struct TerminalInterfaceLoader::StatusLine : ProgressWindow, ProgressBar {
  // One label of the line; `isItemName` marks the one whose change starts a new item.
  struct Label : TextLabel {
    Label(StatusLine& line, bool isItemName) : line(line), isItemName(isItemName) {}
    void setStringValue(const std::string& value) override {
      text = value;
      line.changed(isItemName);
    }
    StatusLine& line;
    bool isItemName;
    std::string text;
  };

  StatusLine(std::ostream& out, bool rewriteInPlace, std::size_t columns, int outFd)
      : out(out), rewriteInPlace(rewriteInPlace), columns(columns), outFd(outFd) {}

  void center() override {}
  void makeKeyAndOrderFront() override {
    if (!shown) watchInterrupts();
    shown = true;
    if (rewriteInPlace) draw();
  }
  bool stopRequested() override { return interrupted != 0; }

  // From the moment the batch shows, the first Ctrl+C asks it to stop between items; the handler
  // then resets itself, so a second one ends the program at once, as Ctrl+C always did.
  void watchInterrupts() {
    interrupted = 0;
    acknowledgeFd = outFd;
    lineIsOpen = rewriteInPlace;
    struct sigaction action = {};
    action.sa_handler = noteInterrupt;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    watching = ::sigaction(SIGINT, &action, &previousInterrupt) == 0;
  }
  void setMaxValue(double value) override { maximum = value; changed(false); }
  void setMinValue(double value) override { minimum = value; changed(false); }
  void incrementBy(double delta) override { value += delta; changed(false); }

  void changed(bool itemStarted) {
    if (shown && (rewriteInPlace || itemStarted)) draw();
  }

  std::string text() const {
    std::string line = "[" + std::to_string(std::lround(value - minimum));
    if (maximum > minimum) line += "/" + std::to_string(std::lround(maximum - minimum));
    line += "]";
    const char* separator = " ";
    for (const Label* label : {&description, &currentFile, &timeRemaining}) {
      if (label->text.empty()) continue;
      line += separator + label->text;
      separator = " - ";
    }
    return line;
  }

  // Cuts `line` to `columns` characters, counting UTF-8 sequences as one.
  std::string fitted(const std::string& line) const {
    if (columns == 0) return line;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      bool startsCharacter = (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
      if (startsCharacter && ++characters > columns) return line.substr(0, i);
    }
    return line;
  }

  void draw() {
    // The item's name must neither break the line nor send the terminal escape sequences.
    const std::string line = printableText(text());
    if (rewriteInPlace) {
      out << '\r' << fitted(line) << "\x1b[K" << std::flush;
      lineOpen = true;
    } else {
      out << line << std::endl;
    }
  }

  std::ostream& out;
  bool rewriteInPlace;
  std::size_t columns;
  int outFd;
  bool shown = false;
  bool lineOpen = false;
  bool watching = false;
  struct sigaction previousInterrupt = {};
  double minimum = 0, maximum = 100, value = 0;
  Label description{*this, false}, currentFile{*this, true}, timeRemaining{*this, false};
};

TerminalInterfaceLoader::TerminalInterfaceLoader(std::ostream& out, bool rewriteInPlace,
                                                 std::size_t columns, int outFd)
    : line_(std::make_unique<StatusLine>(out, rewriteInPlace, columns, outFd)) {}

TerminalInterfaceLoader::~TerminalInterfaceLoader() {
  if (line_->lineOpen) line_->out << std::endl;
  if (line_->watching) ::sigaction(SIGINT, &line_->previousInterrupt, nullptr);
  acknowledgeFd = -1;
}

bool TerminalInterfaceLoader::loadMainMenu(ProgressWindowOutlets& owner) {
  owner.progressWindow = line_.get();
  owner.progressBar = line_.get();
  owner.descriptionText = &line_->description;
  owner.currentFile = &line_->currentFile;
  owner.timeRemaining = &line_->timeRemaining;
  return true;
}

}  // namespace lensbrook
