// Toolbar settings: which buttons each toolbar shows and where its window
// stands, one ACC record per toolbar and user number, and the window
// Property_Toolbar ("Property:Toolbar") in which the user ticks them.
//
// The record's BLOB ACC:DATA is text at fixed offsets:
//   0-3    X of the window        4-8  Y of the window
//   9-107  not used (blanks)      from 108: one flag field of w bytes per item
//   then one blank
// Every number is decimal text, left-aligned and blank-padded; a reader
// takes the number at the start of a field (blanks, a minus, digits).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kest::core {

inline constexpr std::size_t kToolbarHeadBytes = 108;  // bytes before the first item field
inline constexpr std::size_t kToolbarXOffset = 0, kToolbarXWidth = 4;
inline constexpr std::size_t kToolbarYOffset = 4, kToolbarYWidth = 5;

struct ToolbarLayout {
  std::string_view name;             // ACC:ID: "TBAR:SETUP"
  std::size_t width;                 // bytes of one item field
  std::vector<long> items;           // text number of each item, in field order
  bool flagsAreBits;                 // the list takes any flag but 0 as 1
  std::size_t count() const { return items.size(); }
  std::size_t offset(std::size_t item) const { return kToolbarHeadBytes + width * (item - 1); }  // item from 1
};

// The five toolbars in the order Property:Toolbar saves them: SETUP,
// DBASE, CHECKS, CLIPBOARD, WIZARD.
const std::array<ToolbarLayout, 5>& ToolbarLayouts();
const ToolbarLayout* FindToolbarLayout(std::string_view name);  // nullptr when unknown

// The number with which a surname begins (blanks skipped, a minus, then
// digits), 0 when no digit follows; held to the range of the 32-bit
// ACC:ID_USR.
long ToolbarUserNumber(std::string_view surname);
// The user number of the logged-in user (CurrentUser).
long CurrentToolbarUser();

// The number at the start of data's field [offset, offset + width): 0 for
// a field that lies beyond the data or holds no digit; held to 32 bits.
long DataNumber(std::string_view data, std::size_t offset, std::size_t width);
// Writes value as text into the field: a longer text keeps its first
// width characters; the data grows with blanks when it is too short.
void SetDataNumber(std::string& data, std::size_t offset, std::size_t width, long value);

// A new record's BLOB: X 0, Y 0, every item shown, the final blank.
std::string NewToolbarData(const ToolbarLayout& layout);
long ItemFlag(std::string_view data, const ToolbarLayout& layout, std::size_t item);  // item from 1
void SetItemFlag(std::string& data, const ToolbarLayout& layout, std::size_t item, long flag);

// Reads the toolbar record of (user, name) into the ACC buffer of the
// calling thread (ACC open). False when it is not there.
bool ReadToolbarRecord(long user, std::string_view name);

void Property_Toolbar();

// Registers "Property:Toolbar".
void RegisterToolbarSettingsProcedures();

}  // namespace kest::core
