// The seam between window models and whatever shows them. An observer is
// told of every opened, changed and closed window. Calls arrive on the
// logical thread that changed the model, while it holds the baton: an
// observer must not block and must not keep the Window reference; it keeps
// the WindowId and reads the model later under a BatonLock (FindWindow).
// User input goes back through input.h.
#pragma once

#include "platform/runtime/window.h"

namespace kest::runtime {

class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void windowOpened(Window& window) = 0;
  // control 0: the window; negative: a menu item. prop says what changed
  // (Prop::Rows for list rows, Prop::Structure for shown/hidden items,
  // Prop::Layout after a deferred batch of moves).
  virtual void windowChanged(Window& window, int control, Prop prop) = 0;
  virtual void windowClosed(Window& window) = 0;
  virtual void beep(int /*kind*/) {}
  virtual void waitCursor(bool /*on*/) {}
  // The frame's children tiled over its child area by the view, which
  // alone knows their borders and title bars; false: not taken (the model
  // then lays them out itself).
  virtual bool tileChildren() { return false; }
};

// Asks the observers to tile the frame's children; true when one took it.
bool TileChildren();

void AddObserver(WindowObserver* observer);
void RemoveObserver(WindowObserver* observer);

}  // namespace kest::runtime
