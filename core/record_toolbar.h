// The record toolbar of the main frame: the save-and-move buttons 2000
// (insert another), 2004 (last), 2005 (first), 2006 (next page), 2007
// (previous page), 2008 (next record), 2009 (previous record), 2010, the
// ditto button 2011 and help 2012. They belong to whichever window claimed
// them last: that window enables them and gives their tips, and a press
// reaches it as EVENT:Accepted with the button's number as the control, on
// the window's own thread. While no window holds them they are disabled.
//
// The state lives here, not in the frame, so a window works the same with
// or without the frame open; the frame shows it and hands its presses on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/window.h"

namespace kest::core {

namespace record_button {
inline constexpr int Insert = 2000;
inline constexpr int Last = 2004;
inline constexpr int First = 2005;
inline constexpr int NextPage = 2006;
inline constexpr int PreviousPage = 2007;
inline constexpr int NextRecord = 2008;
inline constexpr int PreviousRecord = 2009;
inline constexpr int Button2010 = 2010;
inline constexpr int Ditto = 2011;
inline constexpr int Help = 2012;
}  // namespace record_button

// 2000 and 2004 to 2012, in toolbar order.
const std::vector<int>& RecordButtons();

// The calling thread's window w takes the toolbar: every button disabled,
// every tip blank, until w sets them. Taking it again keeps the settings.
void ClaimRecordToolbar(const runtime::Window& w);
// w gives the toolbar up (its exit routine): disabled, tips blank. Nothing
// happens when another window holds it by now.
void ReleaseRecordToolbar(const runtime::Window& w);
bool HoldsRecordToolbar(const runtime::Window& w);

// For the holder. Unknown numbers are passed over.
void EnableRecordButton(int button, bool on);
void SetRecordButtonTip(int button, std::string tip);

bool RecordButtonEnabled(int button);
std::string RecordButtonTip(int button);

// A press (the baton held): an enabled button posts EVENT:Accepted with its
// number to the holder's window. False when disabled or nobody holds it.
bool ForwardRecordButton(int button);
// The same for a caller without the baton: a test as a user pressing it.
bool PressRecordButton(int button);

// The frame's controls that show the buttons: one per button, "?TBREC2000".
std::vector<runtime::ControlDesc> RecordToolbarControls();
// The button a frame control stands for (0 when it is none).
int RecordButtonOfUse(std::string_view use);
// Shows the state on the open frame's controls (the frame, after it opened).
void ShowRecordToolbar();

}  // namespace kest::core
