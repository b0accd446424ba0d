// The collector's standard messages: a numbered table of message boxes with
// fixed Russian texts, under the numbers of kest's standard warnings. dranvel
// has no language table, so the texts live here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kest::collector {

enum class Icon { kExclamation, kQuestion, kHand };

// Buttons, as the codes a message box returns.
inline constexpr int kOk = 1;
inline constexpr int kYes = 2;
inline constexpr int kNo = 4;
inline constexpr int kAbort = 8;
inline constexpr int kRetry = 16;
inline constexpr int kIgnore = 32;
inline constexpr int kCancel = 64;

// What follows a message once its box is closed.
enum class After {
  kReturnsButton,
  kNoResult,
  kStops,             // the program ends at once
  kYesReturnsNoStops  // Yes returns 2, No ends the program
};

// The last file error, as the driver reported it.
struct LastError {
  int code = 0;
  std::string text;
  int driver_code = 0;     // with code 90: the driver's own code...
  std::string driver_text; // ...and text
};

// "text (code)", and ": detail" when the driver gave one (a server: its
// name, the table and the reason); for a driver error (90) the driver's own
// text and code (no code for a server's).
std::string ErrorPart(const LastError& error);

struct MessageBox {
  std::string text;
  std::string caption;
  Icon icon = Icon::kExclamation;
  int buttons = kOk;         // sum of the button codes
  int default_button = kOk;
};

struct StandardMessage {
  MessageBox box;
  After after = After::kReturnsButton;
};

// Builds message `number` with its subject text (a file name), its second
// text and the last error. False for a number the table does not hold.
bool BuildStandardMessage(int number, std::string_view subject, std::string_view second,
                          const LastError& error, StandardMessage& out);

// The numbers of the table, ascending.
std::vector<int> StandardMessageNumbers();

// The message about an incomplete [FILES] section, and the box that ends the
// program after a disk error.
inline constexpr const char* kFilesSectionMissing = "Не установлены параметры секции [FILES]";
inline constexpr const char* kDiskError = "Ошибка диска";

}  // namespace kest::collector
