#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>

#include "platform/terminal/terminal_alerts.h"
#include "platform/terminal/terminal_desktop.h"
#include "platform/terminal/terminal_progress.h"

namespace lensbrook {
namespace {

// A two-button critical alert whose answer without a choice is the alternate button, Quit.
Alert warning() {
  Alert alert;
  alert.style = AlertStyle::Critical;
  alert.title = "Change the dropped files?";
  alert.message = "Files will be written over.";
  alert.defaultButton = "Continue";
  alert.alternateButton = "Quit";
  alert.answerWithoutChoice = kAlertAlternate;
  return alert;
}

TEST(TerminalAlertsTest, AnswersFromTheReplyOrTheSafeChoice) {
  Alert threeButtons = warning();
  threeButtons.otherButton = "Later";
  Alert onlyOther = warning();
  onlyOther.alternateButton.clear();
  onlyOther.otherButton = "Skip";
  onlyOther.answerWithoutChoice = kAlertOther;
  struct Case {
    std::string input;
    Alert alert;
    int answer;
  };
  // Expected: an empty line or "1" gives the default. Numbers and button names match after
  // trimming spaces and a carriage return, in any case. An unknown number or word, or end of
  // input, falls back to answerWithoutChoice. With alternateButton cleared, "2" belongs to
  // otherButton.
  for (const Case& c : std::vector<Case>{{"\n", warning(), kAlertDefault},
                                         {"1\n", warning(), kAlertDefault},
                                         {"2\n", warning(), kAlertAlternate},
                                         {"  2 \r\n", warning(), kAlertAlternate},
                                         {"continue\n", warning(), kAlertDefault},
                                         {"QUIT\n", warning(), kAlertAlternate},
                                         {"1", warning(), kAlertDefault},  // no line end
                                         {"", warning(), kAlertAlternate},  // end of input
                                         {"3\n", warning(), kAlertAlternate},
                                         {"yes\n", warning(), kAlertAlternate},
                                         {"3\n", threeButtons, kAlertOther},
                                         {"2\n", onlyOther, kAlertOther},
                                         {"", onlyOther, kAlertOther}}) {
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(TerminalAlerts(in, out).runAlert(c.alert), c.answer) << c.input;
  }
}

TEST(TerminalAlertsTest, ShowsTitleMessageAndNumberedButtonsAndTellsWhatItTook) {
  std::istringstream in("");
  std::ostringstream out;
  // With no input, the prompt is followed by a line end and a note naming the button taken.
  TerminalAlerts(in, out).runAlert(warning());
  EXPECT_EQ(out.str(),
            "\n(!) Change the dropped files?\nFiles will be written over.\n"
            "  1) Continue  [Enter]\n  2) Quit\n> \nNo answer; taking: Quit\n");
  std::istringstream piped("2\n");
  std::ostringstream echoed;
  // With true as the third argument, the reply read is echoed after the prompt.
  TerminalAlerts(piped, echoed, true).runAlert(warning());
  EXPECT_TRUE(echoed.str().ends_with("> 2\n")) << echoed.str();
}

// Drives the parts as the engine does: starting values, then two items.
void runTwoItems(InterfaceLoader& loader) {
  ProgressWindowOutlets outlets;
  ASSERT_TRUE(loader.loadMainMenu(outlets));
  outlets.descriptionText->setStringValue("2 left");
  outlets.currentFile->setStringValue("a.tif");
  outlets.timeRemaining->setStringValue("Estimating");
  outlets.progressBar->setMaxValue(2);
  outlets.progressBar->setMinValue(0);
  outlets.progressWindow->center();
  outlets.progressWindow->makeKeyAndOrderFront();
  // The second name has a newline and two-byte letters, to test escaping and width counting.
  for (const char* name : {"a.tif", "new\nline \xc3\xa9t\xc3\xa9.jpg"}) {
    outlets.progressBar->incrementBy(1);
    outlets.descriptionText->setStringValue(name[0] == 'a' ? "2 left" : "1 left");
    outlets.currentFile->setStringValue(name);
    outlets.timeRemaining->setStringValue("Soon");
  }
}

TEST(TerminalProgressTest, OneLinePerItemWhenNotOnATerminal) {
  std::ostringstream out;
  {
    TerminalInterfaceLoader loader(out, false);
    runTwoItems(loader);
  }
  // A line is expected each time the current file is set after the window is shown. It reads
  // [done/max] description - file - time, with the other values as they stand then, so the first
  // line still says Estimating.
  EXPECT_EQ(out.str(),
            "[1/2] 2 left - a.tif - Estimating\n"
            "[2/2] 1 left - new\\nline \xc3\xa9t\xc3\xa9.jpg - Soon\n");
}

TEST(TerminalProgressTest, OnATerminalTheLineIsRedrawnInPlaceWithinItsWidth) {
  std::ostringstream out;
  {
    // A width of 26 cuts each redrawn line to 26 characters, and an erase-to-end-of-line sequence
    // ends it.
    TerminalInterfaceLoader loader(out, true, 26);
    runTwoItems(loader);
  }
  std::string shown = out.str();
  EXPECT_EQ(shown.find('\n'), shown.size() - 1);  // one line, ended when the window goes
  std::string last = shown.substr(shown.rfind('\r'));
  // 26 characters: the two-byte letter counts once.
  EXPECT_EQ(last, "\r[2/2] 1 left - new\\nline \xc3\xa9\x1b[K\n");
  EXPECT_TRUE(shown.starts_with("\r[0/2] 2 left - a.tif - Est\x1b[K\r")) << shown;  // first at the show
}

TEST(TerminalProgressTest, CtrlCWhileTheLineIsShownAsksTheBatchToStop) {
  struct sigaction before;
  ::sigaction(SIGINT, nullptr, &before);
  std::ostringstream out;
  int acknowledged[2];
  ASSERT_EQ(::pipe(acknowledged), 0);
  {
    // The fourth argument is the descriptor that the Ctrl+C notice is written to; a pipe lets the
    // test read it back.
    TerminalInterfaceLoader loader(out, true, 0, acknowledged[1]);
    ProgressWindowOutlets outlets;
    ASSERT_TRUE(loader.loadMainMenu(outlets));
    outlets.progressWindow->makeKeyAndOrderFront();
    EXPECT_FALSE(outlets.progressWindow->stopRequested());
    ::raise(SIGINT);
    EXPECT_TRUE(outlets.progressWindow->stopRequested());
    char said[100] = {};
    EXPECT_GT(::read(acknowledged[0], said, sizeof said - 1), 0);
    EXPECT_STREQ(said, "\nStopping after this item; Ctrl+C again quits now.\n");  // ends the open line first
    EXPECT_TRUE(outlets.progressWindow->stopRequested());  // it stays asked
    struct sigaction now;
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);  // a second Ctrl+C ends the program
  }
  // Destroying the loader is expected to put back the SIGINT handler that was there before.
  struct sigaction after;
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  ::close(acknowledged[0]);
  ::close(acknowledged[1]);
}

TEST(TerminalAlertsTest, AnAlertThatInformsIsPrintedWithoutAsking) {
  Alert report;
  report.title = "Not everything went as asked";
  report.message = "Failed: 1\n\na.jpg: no such rotation\n";
  report.defaultButton = "OK";
  report.informsOnly = true;
  std::istringstream in("typed ahead\n");
  std::ostringstream out;
  // An informsOnly alert returns kAlertDefault without reading input, printing title and message
  // but no buttons or prompt.
  EXPECT_EQ(TerminalAlerts(in, out).runAlert(report), kAlertDefault);
  EXPECT_EQ(out.str(), "\nNot everything went as asked\nFailed: 1\n\na.jpg: no such rotation\n\n");
  std::string left;
  EXPECT_TRUE(std::getline(in, left));  // nothing read
  EXPECT_EQ(left, "typed ahead");
}

TEST(TerminalOutputTest, NamesCannotSendTheTerminalEscapeSequences) {
  // The literal is split so the hex escape ends before "2J"; otherwise the 2 would be taken as one
  // more hex digit.
  const std::string name = "/in/\x1b]0;owned\x07\x1b[31mred\xc2\x9b" "2J.jpg";
  // Every byte of the escape sequences, including the two-byte one, is expected as a backslash-x
  // escape in both the progress line and the alert.
  const std::string shown = "/in/\\x1b]0;owned\\x07\\x1b[31mred\\xc2\\x9b2J.jpg";
  std::ostringstream progress;
  {
    TerminalInterfaceLoader loader(progress, false);
    ProgressWindowOutlets outlets;
    ASSERT_TRUE(loader.loadMainMenu(outlets));
    outlets.progressWindow->makeKeyAndOrderFront();
    outlets.currentFile->setStringValue(name);
  }
  // With no maximum set, the count shows as 0/100, and only the file part appears since the other
  // values are empty.
  EXPECT_EQ(progress.str(), "[0/100] " + shown + "\n");

  Alert report = warning();
  report.title = name;
  report.message = "Passed over:\n" + name;
  report.defaultButton = name;
  std::istringstream in("\n");
  std::ostringstream alert;
  TerminalAlerts(in, alert).runAlert(report);
  EXPECT_EQ(alert.str(), "\n(!) " + shown + "\nPassed over:\n" + shown + "\n  1) " + shown + "  [Enter]\n  2) Quit\n> ");
}

TEST(TerminalDesktopTest, OnlyWebAddressesArePrintedAndNoOptionKeyIsHeld) {
  std::ostringstream out;
  TerminalWorkspace workspace(out);
  // Only http and https addresses are printed, one per line, and return true; a file URL or a bare
  // path returns false and prints nothing.
  EXPECT_TRUE(workspace.openURL("https://lensbrook.org/lensbrook/"));
  EXPECT_TRUE(workspace.openURL("http://example.org/"));
  EXPECT_FALSE(workspace.openURL("file:///etc/passwd"));
  EXPECT_FALSE(workspace.openURL("/lensbrook/"));
  EXPECT_EQ(out.str(), "https://lensbrook.org/lensbrook/\nhttp://example.org/\n");
  // The test expects a zero modifier mask from the terminal keyboard.
  EXPECT_EQ(TerminalKeyboard().currentKeyModifiers(), 0u);
}

}  // namespace
}  // namespace lensbrook
