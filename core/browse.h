// The browse: a window that lists the records of one data file in the
// order of one of its keys, one page at a time, inserts, changes and
// deletes them through the file's form, and, called with request 4, hands
// one record back to its caller (a selector).
//
// Every browse of the program is a BrowseDesc (what is particular to it:
// file, window, page fields, orders, locators, buttons, form, hooks) run by
// the one Browse class:
//
//   void Browse_Vend() {
//     static const BrowseDesc desc = MakeVendBrowse();
//     Browse(desc).Run();
//   }
//
// Only one page is ever held: the page queue has at most as many rows as
// the list shows, filled record by record from a walk of the key, and every
// reposition seeks the key directly, so the cost of a page does not depend
// on where in the file it lies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/procedure_frame.h"
#include "platform/files/files.h"
#include "platform/runtime/window.h"

namespace kest::core {

class Browse;

enum class LocatorKind {
  None,
  Step,         // a typed letter steps through the records beginning with it
  Entry,        // an entry control bound to the locator field
  Incremental,  // a typed text of up to 30 characters, Backspace and Space alerted
};

struct BrowseOrder {
  std::string key{};  // "USR_:BY_FAMILY"
  LocatorKind locator = LocatorKind::None;
  std::string locatorField{};  // the first field of the key: "USR_:FAMILY"
  // The record in the buffer belongs to the view; empty: every record.
  std::function<bool()> filter{};
  // Sets the fixed parts of the key (a chosen kind) before the view is
  // positioned at its start or at a value.
  std::function<void()> beforeView{};
  // The record in the buffer lies in the order's key range (the types of
  // the chosen kind). With a range the view starts at the fixed parts that
  // beforeView set, and the first record outside ends a walk either way,
  // so a page costs the rows it shows whatever the rest of the file holds.
  std::function<bool()> range{};
  // With a range that beforeView starts at one edge of its values (the
  // newest day of a journal walked back): sets the buffer at the other
  // edge, where End (the bottom of the list) starts its walk back. Empty:
  // End starts where the view does, which reads the range's last record
  // when beforeView set only the key's fixed parts.
  std::function<void()> atEnd{};
};

enum class BrowseSizing {
  Fixed,
  Resizer,        // the window follows the user's resizing
  DesignMinimum,  // resizable, never smaller than its design size
};

struct BrowsePopupItem {
  enum class Kind { Separator, Insert, Change, Delete, Select, Direction, Button, Columns };
  Kind kind = Kind::Separator;
  std::string icon{};    // program resource ("Insert.Ico"); empty: none
  std::string button{};  // Kind::Button: the use label of the button it presses
  long text = 0;       // Kind::Button: text number; 0 takes the button's current text
  bool needsRows = false;  // Kind::Button: disabled on an empty page
};

// A page field read from another file for each row of the page: the file is
// read by key with the row's value of `from` put into `to`; its fields are
// blank when no record matches. Only the rows read for the page are looked
// up, so a page costs the same wherever it lies.
struct BrowseJoin {
  const files::Declaration* file = nullptr;
  std::string key{};   // "TYP:BY_ID"
  std::string from{};  // field of the browsed file: "HWIZ:TYPEID"
  std::string to{};    // the key's field in the joined file: "TYP:ID"
  std::string from2{};  // a key of two fields: the second, in the browsed file
  std::string to2{};    // and in the joined file
};

struct BrowseDesc {
  std::string procedure{};  // "Browse:USR": window place and kept-format section
  const files::Declaration* file = nullptr;
  std::function<int()> openFiles{};   // 0 when open (FileOpen_USR_ ...)
  std::function<void()> closeFiles{};
  std::string readErrorText{};  // text of warning 35: "USR_"
  runtime::WindowDesc window{};
  std::string list = "?LIST";
  // The page queue's record fields: the listed ones, then the identifying
  // ones ("USR_:FAMILY", "USR_:ID"). Fields of joined files may be named.
  std::vector<std::string> fields{};
  std::vector<BrowseJoin> joins{};
  // The fields a list row shows, from the entry's field texts; empty: as
  // they are (a masked value, an icon number ...).
  std::function<std::vector<std::string>(const std::vector<std::string>&)> rowText{};
  std::vector<BrowseOrder> orders{};  // at least one
  // The order of the next refresh (1-based), from a sheet's tab; empty: 1.
  std::function<long(Browse&)> currentOrder{};

  // Buttons by use label; empty when the browse has none.
  std::string insertButton{};
  std::string changeButton{};
  std::string deleteButton{};
  std::string selectButton{};
  std::string closeButton{};
  std::string directionButton{};
  long ascendingText = 42;
  long descendingText = 43;
  std::string locatorEntry{};             // the entry of an entry locator
  std::vector<std::string> needRecord{};  // enabled only while the page has rows
  std::vector<runtime::KeyCode> keys{};   // alerted on the list
  std::vector<BrowsePopupItem> popup{};   // empty: insert, change, delete, select, direction
  bool descendingAtOpen = false;  // the first page from the end of the order (a journal's newest rows)
  bool thumbStops = false;  // the scroll bar stands for 100 stops of the locator field
  bool keptFormat = false;  // the user's list format lives in the settings file
  BrowseSizing sizing = BrowseSizing::Fixed;
  double lineHeightFactor = 1.0;

  // The file's form, called with the view closed and the call values set.
  std::function<void()> form{};
  // Before an insert: the buffer cleared and its BLOBs emptied (default).
  std::function<void()> prepareInsert{};
  // The form's save-and-move requests (CallNavigation 2000, 2004-2009) move
  // the page and call the form again, until it returns without one.
  bool saveAndMove = false;

  // Hooks for what a browse adds: an event it handles itself (true: done),
  // and steps after the window opened, after every refresh and after every
  // call of the form.
  std::function<bool(Browse&, const runtime::Event&)> onEvent{};
  std::function<void(Browse&)> afterOpen{};
  std::function<void(Browse&)> afterRefresh{};
  std::function<void(Browse&)> afterForm{};
  // Asked at every refresh, after the order was taken: true rebuilds the
  // page from the start of the order instead of around the selected record
  // (another chosen kind).
  std::function<bool(Browse&)> restartPage{};
};

class Browse {
 public:
  enum class Direction { Down, Up };
  enum class ResetMode { FromBuffer, KeepPage, FromStart, FromEnd };
  enum class LocateMode { ByPosition, ByValue };

  struct Entry {
    std::vector<files::Value> values;  // one per BrowseDesc::fields
    files::Position position;
  };

  explicit Browse(const BrowseDesc& desc);
  Browse(const Browse&) = delete;
  Browse& operator=(const Browse&) = delete;

  // The whole procedure: entry, open routine, event loop, exit routine.
  void Run();

  // The routines of every browse.
  long FillPage(long count, Direction direction, bool addRows);  // rows left unfilled
  void ResetPage(ResetMode mode);
  void LocateRecord(LocateMode mode);
  void ResetView();
  void ScrollList(runtime::EventCode scroll);
  void TakeEntry();
  bool RegetSelected();  // false when the record could not be read again
  void RefreshBrowse();
  void PostNewSelection();
  void CallForm(long request);

  // The actions of the buttons.
  void Insert();
  void Change();
  void Delete();
  void Select();
  void CloseBrowse();
  void ToggleDirection();

  // State for hooks and tests.
  runtime::Window& window() { return *window_; }
  const BrowseDesc& desc() const { return desc_; }
  ProcedureFrame& frame() { return frame_; }
  bool selector() const { return frame_.entryRequest == request::Select; }
  const std::vector<Entry>& page() const { return page_; }
  long currentRow() const { return current_; }
  long order() const { return order_; }
  bool descending() const { return descending_; }
  int listControl() const { return list_; }
  int control(std::string_view use) const;
  void SetRefreshPending() { refreshPending_ = true; }
  // Removes the current row from the page (after a completed delete or merge).
  void RemoveCurrentRow();
  const std::string& locatorText() const { return locatorText_; }
  long locatorCount() const { return locatorCount_; }
  void ClearLocator();

 private:
  const BrowseOrder& currentOrder() const;
  long items() const;
  void showPage();
  void selectRow();
  void enableRecordControls(bool on);
  Entry entryFromBuffer();
  void takeKeyChar(const std::string& ch);
  void stepLocator(const std::string& ch);
  void incrementalLocator(runtime::KeyCode k);
  void entryLocatorAccepted();
  void onAlertKey();
  void onNewSelection();
  void openPopup();
  void pressButton(const std::string& use);
  void buildScrollStops();
  void updateThumb();
  void onScrollDrag();
  void keepFormatAtOpen();
  void flipColumn(size_t column);
  void afterAction();
  bool staleRow();
  void afterInsertOrChange();
  void saveAndMoveLoop(long request);
  void readJoins();
  files::FieldRef fieldOf(const std::string& name) const;
  bool handleEvent(const runtime::Event& e);
  // A record that cannot be read: warning 35 once, and the window closes.
  void readFailed();

  const BrowseDesc& desc_;
  ProcedureFrame frame_;
  std::unique_ptr<runtime::Window> window_;
  int list_ = 0;
  std::vector<Entry> page_;
  long current_ = 0;
  long order_ = 0;
  long previousOrder_ = 0;
  bool descending_ = false;
  bool refreshPending_ = false;
  bool opened_ = false;
  bool selectionPending_ = false;
  bool skipRightAlert_ = false;
  bool readFailed_ = false;  // warned: the window is closing
  std::string locatorText_;
  long locatorCount_ = 0;
  std::vector<std::string> scrollStops_;  // 100 values of the locator field
  long thumb_ = 0;
  std::vector<int> notedWidths_;  // kept format: width of each column while shown
};

// Thumb stops: 100 values of a key field spread between a low and a high
// bound, so that the scroll bar's thumb can stand for a place in the file.
class ScrollStops {
 public:
  // low and high: the first and last value of the key; length: the field's width.
  void Setup(std::string_view low, std::string_view high, size_t length);
  std::string Next();  // stop 1, 2 ... 100
  static const std::u32string& Alphabet();  // the capital letters, in code order

 private:
  std::u32string prefix_;
  std::int64_t low_ = 0, high_ = 0, step_ = 0;
  std::u32string lowPart_, highPart_;
  int counter_ = 0;
};

// A key's character for the locators ("" when it has none): the character
// the key typed when there is one (upper case), else what the key code
// stands for: letters, digits, the numeric pad's digits and Space.
std::string KeyCharacter(runtime::KeyCode k, std::string_view typed = {});

// A control's USE variable bound to a field of the calling thread's record
// buffer (index counts DIM elements from 1).
runtime::Binding BindField(const files::Declaration& file, std::string field, int index = 1);

}  // namespace kest::core
