#include "core/warnings.h"

#include "core/std_message.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "core/lang_text.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace button = runtime::button;

// One piece of a warning's text or caption.
struct Piece {
  enum Kind { Number, Literal, Text1, Text2, NumberedText2, Error } kind;
  long number = 0;
  const char* literal = "";
};
Piece N(long number) { return {Piece::Number, number, ""}; }
Piece L(const char* literal) { return {Piece::Literal, 0, literal}; }
const Piece T1{Piece::Text1};
const Piece T2{Piece::Text2};
// text2 that is a numbered default text (a key's description, "По
// алфавиту(15)"): shown as the text of its number, like the warning's own
const Piece T2N{Piece::NumberedText2};
const Piece E{Piece::Error};
const Piece B = L(" ");

enum class After {
  Returns,
  Ends,      // the program ends once the user has answered
  EndsOnNo,  // warning 2: No ends the program, any other answer returns 2
};
enum class Variant {
  None,
  EndOfFile,  // 29: text2 in capitals equal to text 457
  Put,        // 31: text2 in capitals equal to "PUT"
};

struct Warning {
  long id;
  std::vector<Piece> text;
  std::vector<Piece> caption;
  bool question;  // the question icon, else the exclamation icon
  long buttons;
  long defaultButton;
  After after = After::Returns;
  Variant variant = Variant::None;
  std::vector<Piece> otherText{};  // the text and caption when the variant does not hold
  std::vector<Piece> otherCaption{};
};

constexpr long kOk = button::Ok;
constexpr long kNoReasonText = 8200;  // "причина не сообщена"
constexpr long kYesNo = button::Yes | button::No;
constexpr long kYesNoCancel = button::Yes | button::No | button::Cancel;
constexpr long kRetryCancel = button::Retry | button::Cancel;
constexpr long kOkCancel = button::Ok | button::Cancel;
constexpr long kOkAbort = button::Ok | button::Abort;

const std::vector<Warning>& Warnings() {
  static const std::vector<Warning> table = {
      {1, {N(400), B, T2, B, N(401), B, N(402)}, {N(403)}, false, kOk, kOk, After::Ends},
      {2, {N(405), B, T2, N(406)}, {N(404)}, true, kYesNo, button::Yes, After::EndsOnNo},
      {3, {N(407), E, N(408), B, T2, N(402)}, {N(409)}, false, kOk, kOk, After::Ends},
      {4, {N(407), E, N(410), B, T2, N(402)}, {N(411)}, false, kOk, kOk, After::Ends},
      {5, {N(407), E, N(412), T2, L("]"), N(402)}, {N(413)}, false, kOk, kOk, After::Ends},
      {6, {N(414), B, T2, B, N(415)}, {N(416)}, false, kOk, kOk},
      {7, {N(417), B, E, N(418)}, {}, false, kOk, kOk},
      {8, {N(419), B, T2, B, N(420), B, T1, L(".")}, {N(421)}, false, kOk, kOk},
      {9, {N(419), B, T2, B, N(422), B, T1, L(".")}, {N(421)}, false, kOk, kOk},
      {10, {N(419), B, T2, B, N(423), B, T1, L(".")}, {N(421)}, false, kOk, kOk},
      {11, {N(419), B, T2, B, N(424), B, T1, L(".")}, {N(425)}, false, kOk, kOk},
      {12, {N(427), B, T2, B, N(428)}, {N(426)}, false, kOk, kOk},
      {13, {N(427), B, T2, B, N(429)}, {N(426)}, false, kOk, kOk},
      {14, {N(430), B, N(407), E, N(431)}, {N(430)}, false, kOk, kOk},
      {15, {N(407), E, N(433), T2, L(".")}, {N(432)}, false, kOk, kOk},
      {16, {N(436)}, {N(432)}, false, kYesNoCancel, button::Cancel},
      {17, {N(407), E, N(437), B, T2, L(".")}, {N(438)}, false, kOk, kOk},
      {18, {N(439)}, {N(438)}, false, kYesNoCancel, button::Cancel},
      {19, {N(441)}, {N(440)}, false, kOk, kOk},
      {20, {N(442)}, {N(440)}, false, kOk, kOk},
      {21, {N(443)}, {N(440)}, false, kOk, kOk},
      {22, {N(400), B, T2, B, N(445)}, {N(444)}, false, kOk, kOk, After::Ends},
      {23, {N(447)}, {N(446)}, true, kYesNo, button::No},
      {24, {N(449), B, T2N}, {N(448)}, false, kOk, kOk},
      {25, {N(451), B, E}, {N(450)}, false, kRetryCancel, button::Cancel},
      {26, {N(452), B, T2, B, N(407), E, N(431)}, {N(452)}, false, kOk, kOk},
      {27, {N(454), B, T2, L("?")}, {N(453)}, true, kOkCancel, button::Cancel},
      {28, {N(455), T2, B, N(456)}, {N(452)}, false, kOk, kOk},
      {29, {N(459)}, {N(460)}, true, kYesNo, button::Yes, After::Returns, Variant::EndOfFile,
       {N(461)}, {N(462)}},
      {30, {N(463), B, T2, L(". "), N(407), E, N(431)}, {N(464)}, false, kOk, kOk},
      {31, {N(407), E, N(465), B, T2, L(".")}, {N(466)}, false, kOk, kOk, After::Returns,
       Variant::Put, {N(407), E, N(467), B, T2, L(".")}, {N(468)}},
      {32, {N(469)}, {N(470)}, true, kYesNo, button::No},
      {33, {N(471)}, {N(472)}, true, kYesNoCancel, button::No},
      {34, {N(407), E, N(473)}, {T1}, false, kRetryCancel, button::Cancel},
      {35, {N(407), E, N(474)}, {N(475)}, false, kOk, kOk},
      {36, {N(407), E, N(476)}, {N(477)}, false, kOk, kOk},
      {37, {N(478)}, {T2}, true, kYesNo, button::Yes},
      {38, {N(434), B, N(435)}, {N(432)}, false, kOk, kOk},
      {100, {N(407), E, L("] при обработке очереди.")}, {L("Ошибка обработки очереди")}, false, kOk,
       kOk},
      {101, {N(407), E, N(479), L("["), T2, L("].")}, {N(480)}, false, kOk, kOk},
      {102, {N(481), B, T2, B, N(407), E, N(482), T1, N(483)}, {N(484)}, false, kOkAbort, kOk},
  };
  return table;
}

std::mutex g_mutex;  // the saved error and the text source
SavedFileError g_saved;
WarningTexts g_texts;
std::atomic<bool> g_lines{false};  // SetCommandLineWarnings

std::string TextOf(long number) {
  WarningTexts texts;
  {
    std::lock_guard lock(g_mutex);
    texts = g_texts;
  }
  return std::string(text::TrimRight(texts ? texts(number) : LangText(number)));
}

// The error part: the saved error when there is one, else the calling
// thread's current one. The saved error is consumed either way. *detail is
// the driver's detail of a code other than 90 (a server's reason); *bare is
// the part without that detail, for a text that says it already.
std::string TakeErrorPart(std::string* detail, std::string* bare) {
  SavedFileError saved;
  {
    std::lock_guard lock(g_mutex);
    saved = g_saved;
    g_saved = {};
  }
  const bool fromSaved = saved.code != 0;
  if (saved.code == 0) {
    saved.code = files::ErrorCode();
    saved.text = files::ErrorText();
    saved.driverCode = files::FileErrorCode();
    saved.driverText = files::FileErrorText();
  }
  // In a box the error's own text is cut to the box's error part; the
  // reason of a refusal no wait mends (a login the server refused, a
  // database it does not have) and what a damaged file says of where it
  // is damaged come whole (the box grows with its text).
  auto cut = [](const std::string& s) { return g_lines ? s : text::Clip(s, kErrorPartWidth); };
  const bool refused = !fromSaved && files::ErrorIsFinal();
  std::string part;
  *bare = {};
  if (saved.code != files::kDriverError) *detail = std::string(text::TrimRight(saved.driverText));
  if (saved.code == 0 && text::TrimRight(saved.text).empty()) {
    part = cut(TextOf(kNoReasonText));  // a failure nothing was said of
  } else if (saved.code == files::kDriverError) {
    // A server's failure has no code of the driver's: its text says it all
    // (the server, the table and the server's reason).
    part = std::string(text::TrimRight(saved.driverText)) +
           (saved.driverCode != 0 ? " (" + std::to_string(saved.driverCode) + ")" : "");
    if (!refused) part = cut(part);
  } else {
    part = cut(std::string(text::TrimRight(saved.text)) + " (" + std::to_string(saved.code) + ")");
    *bare = part;
    // Printed as a line, the detail comes with it; in a box, what a
    // damaged file says of what is damaged where (the column, the record
    // and the file, or the page), and the reason of a refusal no wait mends
    // (a login the server refused).
    const bool damaged = saved.code == files::kBadLayout;
    if ((g_lines || damaged || refused) && !text::Trim(*detail).empty())
      part += ": " + *detail;
  }
  if (bare->empty()) *bare = part;
  return part;
}

// A button's name, for a question printed with the answer taken.
std::string ButtonName(long button) {
  switch (button) {
    case button::Ok: return "OK";
    case button::Yes: return "Да";
    case button::No: return "Нет";
    case button::Abort: return "Прервать";
    case button::Retry: return "Повторить";
    case button::Cancel: return "Отмена";
    default: return std::to_string(button);
  }
}

// A warning as a program without windows prints it (SetCommandLineWarnings).
std::string AsLine(const Warning& w, std::string text, const std::string& detail) {
  // "Нажмите OK для завершения программы." and its like: no button there.
  const std::string press = TextOf(402);
  for (std::size_t at; !press.empty() && (at = text.find(press)) != std::string::npos;) {
    std::size_t from = at;
    while (from > 0 && text[from - 1] == ' ') --from;
    text.erase(from, at + press.size() - from);
  }
  const bool has_error = std::any_of(w.text.begin(), w.text.end(), [](const Piece& p) { return p.kind == Piece::Error; });
  if (!has_error && !detail.empty() && text.find(detail) == std::string::npos) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    text += ": " + detail;
  }
  if (w.question) text += " -> " + ButtonName(w.defaultButton);
  return text;
}

std::string Compose(const std::vector<Piece>& pieces, std::string_view text1, std::string_view text2,
                    const std::string& error) {
  std::string out;
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Number: out += TextOf(p.number); break;
      case Piece::Literal: out += p.literal; break;
      case Piece::Text1: out += text::TrimRight(text1); break;
      case Piece::Text2: out += text::TrimRight(text2); break;
      case Piece::NumberedText2:
        if (const long n = TextMark(text2); n > 0) out += TextOf(n);
        else out += text::TrimRight(text2);
        break;
      case Piece::Error: out += error; break;
    }
  }
  return out;
}

}  // namespace

namespace {
long ShowWarningBox(long id, std::string_view text1, std::string_view text2, bool mayStop) {
  std::string detail, bare;
  std::string error = TakeErrorPart(&detail, &bare);
  // a text that names the reason itself (the file that may not be written,
  // and why) is not followed by the same reason again
  if (!detail.empty() && (text1.find(detail) != std::string_view::npos || text2.find(detail) != std::string_view::npos))
    error = bare;
  const auto& table = Warnings();
  auto it = std::find_if(table.begin(), table.end(), [id](const Warning& w) { return w.id == id; });
  if (it == table.end()) return 0;
  const Warning& w = *it;

  bool main = true;
  const std::string capitals = text::Upper(text::TrimRight(text2));
  if (w.variant == Variant::EndOfFile) main = capitals == TextOf(457);
  if (w.variant == Variant::Put) main = capitals == "PUT";

  runtime::MessageArgs box;
  box.text = Compose(main ? w.text : w.otherText, text1, text2, error);
  if (g_lines) box.text = AsLine(w, box.text, detail);
  box.caption = Compose(main ? w.caption : w.otherCaption, text1, text2, error);
  box.icon = w.question ? runtime::icon::Question : runtime::icon::Exclamation;
  box.buttons = std::to_string(w.buttons);
  box.defaultButton = w.defaultButton;
  // Shown as composed: a "(5)" in an error text is not a text number.
  const long answer = ShowComposedMessage(box);
  if (!mayStop) return answer;

  switch (w.after) {
    case After::Ends:
      runtime::HaltProgram(1);
    case After::EndsOnNo:
      if (answer == button::No) runtime::HaltProgram(1);
      return 2;
    case After::Returns:
      break;
  }
  return answer;
}
}  // namespace

long ShowWarning(long id, std::string_view text1, std::string_view text2) {
  return ShowWarningBox(id, text1, text2, true);
}
long ShowWarningNoStop(long id, std::string_view text1, std::string_view text2) {
  return ShowWarningBox(id, text1, text2, false);
}

long ShowWarning(long id, std::string_view text) { return ShowWarning(id, {}, text); }
long ShowWarning(long id) { return ShowWarning(id, {}, {}); }

void SetCommandLineWarnings(bool lines) { g_lines = lines; }

void SaveFileError() {
  {
    std::lock_guard lock(g_mutex);
    g_saved.code = files::ErrorCode();
    g_saved.text = g_lines ? files::ErrorText() : text::Clip(files::ErrorText(), 255);
    g_saved.driverCode = files::FileErrorCode();
    g_saved.driverText = g_lines ? files::FileErrorText() : text::Clip(files::FileErrorText(), 255);
  }
  files::Rollback();
}

void SaveSystemError(int error) {
  std::lock_guard lock(g_mutex);
  g_saved.code = files::kDriverError;
  g_saved.text.clear();
  g_saved.driverCode = error;
  g_saved.driverText = error != 0 ? std::strerror(error) : "";
}

SavedFileError SavedError() {
  std::lock_guard lock(g_mutex);
  return g_saved;
}

void SetWarningTexts(WarningTexts texts) {
  std::lock_guard lock(g_mutex);
  g_texts = std::move(texts);
}

std::vector<long> WarningTextNumbers() {
  std::set<long> numbers = {457};
  for (const Warning& w : Warnings()) {
    for (const auto* pieces : {&w.text, &w.caption, &w.otherText, &w.otherCaption}) {
      for (const Piece& p : *pieces) {
        if (p.kind == Piece::Number) numbers.insert(p.number);
      }
    }
  }
  return {numbers.begin(), numbers.end()};
}

std::vector<long> WarningNumbers() {
  std::vector<long> ids;
  for (const Warning& w : Warnings()) ids.push_back(w.id);
  return ids;
}

}  // namespace kest::core
