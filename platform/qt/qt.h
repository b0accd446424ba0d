// platform/qt: the Qt view of the window models. The GUI thread mirrors
// every open window of the runtime into widgets (the application frame as a
// main window with its menu bar, status bar and an MDI area for the child
// windows; plain windows as windows of their own) and turns what the user
// does into input for the owning logical thread (runtime/input.h). It reads
// a model only under the baton, briefly; no logical thread calls Qt.
//
// The only folder that includes Qt Widgets; linked into the programs and the
// screenshot tests, never into the subsystems.
#pragma once

#include <memory>
#include <string_view>

#include "platform/runtime/window.h"

class QWidget;

namespace kest::qt {

// Runs the program under Qt: a QApplication on the calling (main) thread,
// the procedure registered as start_procedure as the first logical thread.
// Returns 0 when the first procedure has returned (every other logical
// thread has ended by then). A program stop (HaltProgram) shows its message
// in a window like any other and ends the process with the stop's exit
// level at once, as the runtime does without Qt.
int RunWithQt(int argc, char** argv, std::string_view start_procedure);

// The font every window uses (Liberation Sans when installed, else DejaVu
// Sans; both carry Cyrillic), at the pixel size that fits the dialog units.
void ApplyDefaultFont();

// The mirror itself. One exists while a QApplication runs; RunWithQt makes
// its own, tests make one beside a headless driver.
class Renderer {
 public:
  // Installs the window observer, the popup and file-dialog responders and
  // the halt message; call on the GUI thread after the QApplication exists.
  // With take_dialogs false the responders are left to whoever set them (a
  // test's headless driver).
  explicit Renderer(bool take_dialogs = true);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Brings every widget up to date with the models now, instead of at the
  // next tick of the GUI timer. GUI thread only.
  void Sync();
  // The top-level widget that shows a window (for a child of the frame, its
  // MDI sub-window), or nullptr.
  QWidget* WidgetOf(runtime::WindowId window) const;
  // The widget that shows one control of a window, or nullptr.
  QWidget* ControlWidget(runtime::WindowId window, int control) const;

  // Called when the program halts or its first procedure returns: the
  // QApplication's event loop ends with that status.
  void Quit(int status);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kest::qt
