// Properties of windows and controls, read and set by name on the model.
// Values travel as text (numbers in decimal), as the program's own code
// reads and writes them; Window::Get/Set also have numeric forms.
#pragma once

#include <optional>
#include <string_view>

namespace kest::runtime {

enum class Prop : int {
  None = 0,
  // geometry, in dialog units (see docs/runtime.md)
  Xpos,
  Ypos,
  Width,
  Height,
  // common
  Text,        // caption; the screen value of entry/text/combo/spin controls
  ScreenText,  // the value shown by the control, whatever its kind
  Hide,
  Disable,
  ReadOnly,
  Tip,
  Msg,
  Icon,      // window icon, button icon, or the number used for popup icons
  IconList,  // list icon table entry: Get/Set with index n ("icon.dll[17]")
  Type,      // ControlType number, read-only
  Use,       // the use label ("?LIST1"), read-only
  Font,
  FontColor,
  Color,
  Trn,
  Fill,
  Default,  // the default button of the window (button) / default value
  Touched,
  Picture,  // display picture of entries, spins, strings
  Password,
  Checked,  // check boxes and check menu items: "1" or "0"
  SelStart,  // entry: first selected character (1-based; the cursor when SelEnd is below it);
             // set alone it places the cursor (SelEnd one below it)
  SelEnd,    // entry: last selected character
  // lists, combos, sheets
  Format,
  Selected,    // list: selected row (1-based, 0 none); sheet: tab number
  Items,       // list: number of rows that fit in the list (read-only)
  LineHeight,  // list: height of one row, in vertical dialog units
  VScroll,     // list: vertical scroll bar shown ("1"/"0"); string: its text scrolls inside its place
  VScrollPos,  // list: thumb position 0..100
  From,        // combo/drop list: choices separated by "|"
  Imm,         // list pages its own data: every scroll movement is an event
  Line,        // text control: line n (index)
  LineCount,   // text control: number of lines
  // images and progress bars
  ImageBlob,  // image bytes (Set/Get as raw bytes in a string)
  Progress,
  RangeLow,
  RangeHigh,
  // window
  Maximize,
  Iconize,
  Resize,     // the window can be resized by the user
  DeferMove,  // the next n position changes take effect together
  Timer,      // hundredths of a second between EVENT:Timer, 0 off
  AcceptAll,  // "1" while the accept-all pass runs
  Active,     // the window is the active one
  Status,     // status bar text of a frame; index = zone
  // drag and drop: entry n (index, from 1) of a control's drag or drop
  // identifiers; a drag from a control lands only on a control that has one
  // of its identifiers among its drop identifiers
  DragID,
  DropID,
  // lists: where the mouse last went down (read by the program after the
  // click's event): the row (the number of rows plus one on the column
  // header), the zone (3 a node's expand box, 4 or 0 the header, else 1)
  // and the column (from 1)
  MouseDownRow,
  MouseDownZone,
  MouseDownField,
  // the mouse pointer over a window or control: a name of runtime::cursor
  // (blank: the arrow, or what the window under it shows)
  Cursor,
  // images: a horizontal and a vertical scroll bar shown ("1"/"0") over a
  // picture the program draws in part, with the thumbs at 0..100 (the
  // vertical one is VScroll and VScrollPos)
  HScroll,
  HScrollPos,
  // pseudo properties used only in change notifications
  Rows,       // the rows of a list or the choices of a combo changed
  Structure,  // controls or menu items were added, removed, shown or hidden
  Layout,     // a deferred batch of moves took effect
  Drawing,    // the graphics layer under the controls changed
};

std::string_view PropName(Prop p);                 // "PROP:Text"
std::optional<Prop> PropByName(std::string_view);  // "PROP:Text" or "Text", any case

}  // namespace kest::runtime
