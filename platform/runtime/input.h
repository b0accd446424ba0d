// User input, as the renderer and the headless driver deliver it. Each call
// takes the baton itself (call it WITHOUT holding the baton, from the GUI
// thread or a test), changes the model as the user's action would and posts
// the resulting events to the window's own thread. A window that lies under
// a modal window of its thread takes no input (false is returned).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/runtime/window.h"

namespace kest::runtime::input {

// Button, check box, radio button (its option gets the value), menu item
// (negative number; a check item flips), a click on a region (with the left
// mouse button as its key code): EVENT:Accepted.
bool Press(WindowId w, int control);
// A mouse event at (x, y), window dialog units: the event code names what
// happened on control; the thread's mouse position is (x, y) when it takes
// the event. EVENT:Accepted stands for a press of key there: a left press
// on a control with a drag identifier (PROP:DragID) arms a drag.
bool Mouse(WindowId w, int control, EventCode code, long x, long y, KeyCode key);
// The mouse moved to (x, y), with or without a button: the thread's mouse
// position follows in its turn, without an event. The first move after a
// left press on a drag source posts EVENT:Dragging to the source.
bool MouseMove(WindowId w, long x, long y);
// The button went up at (x, y) (outside the window too: any point). After
// a drag: EVENT:Drag on the source and, when the point lies on a control or
// the window that takes one of the source's identifiers, EVENT:Drop there;
// the thread's drop identifier (DropID()) is that identifier, else blank.
// The key code of both is the press's.
bool MouseUp(WindowId w, long x, long y);
// The end of a drag from source at (x, y), as a release would end it.
bool Drop(WindowId w, int source, long x, long y);
// Where a drag from source released at (x, y) lands: the topmost shown
// control under the point whose drop identifiers hold one of the source's
// drag identifiers, else the window (control 0) when it holds one; a point
// beyond the window lands nowhere. id blank: nowhere.
struct DropPlace {
  int control = 0;
  std::string id;
};
DropPlace FindDrop(const Window& w, int source, long x, long y);
std::string DropTarget(const Window& w, int source, long x, long y);  // FindDrop's id
// Typing into an entry, text, combo or spin, then leaving it: the screen
// value becomes text; EVENT:Accepted, or EVENT:Rejected when the picture
// refuses it. Drop lists take one of their choices (else Rejected).
bool Type(WindowId w, int control, std::string_view text);
// The text as it stands while typing, without leaving the control.
bool Edit(WindowId w, int control, std::string_view text);
// Where the user left the cursor of an entry, or what he selected there:
// PROP:SelStart and PROP:SelEnd (1-based; a bare cursor has SelEnd one
// below SelStart). No event: the program reads them when it needs them.
bool SetSelection(WindowId w, int control, long start, long end);
// A click on a list row (1-based): selection and EVENT:NewSelection.
// button: key::MouseLeft, key::MouseRight or key::MouseLeftDouble; an
// alerted mouse key then also gives EVENT:AlertKey.
bool ChooseRow(WindowId w, int control, long row, KeyCode button = key::MouseLeft);
// A mouse click on a list at a row (the number of rows plus one: the
// column header), a zone (list_format.h's kZone...) and a column (from 1),
// kept in PROP:MouseDownRow, MouseDownZone and MouseDownField. On a node's
// expand box it gives EVENT:Expanded (the node is contracted) or
// EVENT:Contracted; on the header EVENT:AlertKey when the button is
// alerted; on a row it is ChooseRow.
bool ClickList(WindowId w, int control, long row, long zone, long column, KeyCode button = key::MouseLeft);
// A key pressed while control has the focus (0: the window's focus). The
// window's key aliases apply; an alerted key gives EVENT:AlertKey with the
// thread's key code set; otherwise lists and buttons do what they usually do.
// typed: the character the key typed (UTF-8), handed on as KeyChar().
bool Key(WindowId w, int control, KeyCode k, std::string_view typed = {});
// The list's scroll bar: ScrollUp/Down, PageUp/Down, ScrollTop/Bottom, or
// ScrollDrag with the thumb at thumbPos (0..100).
bool Scroll(WindowId w, int control, EventCode scroll, long thumbPos = 0);
// The mouse wheel turned over a list by rows (negative: up): ScrollUp or
// ScrollDown once a row, each with the key code key::MouseWheel.
bool Wheel(WindowId w, int control, long rows);
// An image's scroll bars (or the wheel over it) moved to these thumb
// places (0..100 each): ScrollDrag on the image.
bool ScrollImage(WindowId w, int control, long horizontal, long vertical);
// A sheet's tab (1-based): EVENT:TabChanging, then the tab changes and
// EVENT:NewSelection.
bool ChooseTab(WindowId w, int sheet, long tab);
// Focus moved to control by the user: EVENT:Selected.
bool Focus(WindowId w, int control);
// The window moved or resized by the user: EVENT:Moved / EVENT:Sized.
bool Resize(WindowId w, const Rect& r);
// Where the view put a window that has no place of its own (it centred
// it): the model takes that place, with no event, also while a modal
// window is over it. Not the user's doing, so nothing is told.
bool Placed(WindowId w, const Rect& r);
bool Maximize(WindowId w, bool on);
bool Iconize(WindowId w, bool on);
// A mouse press at (x, y) of the client area, in the window's units; key is
// the button (key::MouseLeft, MouseRight, MouseLeftDouble for the second
// press of a double click) with Ctrl and Shift as they were held. It
// reaches the topmost shown control there that takes the mouse
// (Window::ControlAt: regions and input controls; strings, prompts, images,
// boxes, lines, groups and panels let it through). An alerted key gives
// EVENT:AlertKey; otherwise a region gets EVENT:Accepted, a button, check
// or radio is pressed (left button only), another control gets the focus;
// on no control the window's own alert applies. The events carry the key
// code and the place, which the program reads as MouseX()/MouseY().
bool MouseDown(WindowId w, long x, long y, KeyCode key = key::MouseLeft);
// The close box: EVENT:CloseWindow.
bool Close(WindowId w);
// The window became the active one: EVENT:GainFocus.
bool Activate(WindowId w);

// Sees every event that user input posts, before the window gets it;
// returning false keeps the event from the window. For tests of a renderer,
// which check that what the user did reached the model. Called with the
// baton held; nullptr removes it.
using Tap = std::function<bool(WindowId w, const Event& e)>;
void SetTap(Tap tap);

}  // namespace kest::runtime::input
