// Windows as the cores drive them: the droplet's progress window and the editor's window.
#pragma once

#include <string>

namespace lensbrook {

class Window {
 public:
  virtual ~Window() = default;
  virtual void center() = 0;
  // Shows the window, makes it the key window and brings it to the front.
  virtual void makeKeyAndOrderFront() = 0;
};

// The editor's window, whose title names the droplet being edited.
class DocumentWindow : public Window {
 public:
  // `title` before the program's name; "" for the program's name alone.
  virtual void setTitle(const std::string& title) = 0;
};

// The progress window is also the user's way to end a batch early.
class ProgressWindow : public Window {
 public:
  // True once the user asked the batch to stop (its Stop button, closing the window, Escape,
  // Ctrl+C in a terminal); stays true. Handles the input that is pending first.
  virtual bool stopRequested() = 0;
};

class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual void setMaxValue(double value) = 0;
  virtual void setMinValue(double value) = 0;
  virtual void incrementBy(double delta) = 0;
};

class TextLabel {
 public:
  virtual ~TextLabel() = default;
  virtual void setStringValue(const std::string& text) = 0;
};

// The window's parts, owned by the interface that loaded them; null until loaded.
struct ProgressWindowOutlets {
  ProgressWindow* progressWindow = nullptr;
  ProgressBar* progressBar = nullptr;
  TextLabel* descriptionText = nullptr;
  TextLabel* currentFile = nullptr;
  TextLabel* timeRemaining = nullptr;
};

class InterfaceLoader {
 public:
  virtual ~InterfaceLoader() = default;
  // Loads the progress window ("MainMenu.nib") and fills all five of `owner`'s outlets. Returns
  // false, leaving `owner` as it was, when it cannot. The parts live as long as the loader.
  virtual bool loadMainMenu(ProgressWindowOutlets& owner) = 0;
};

}  // namespace lensbrook
