/*
 * Turns text numbers into the strings that windows and message boxes show. Everything goes through
 * WindowText, which reads the language table and drops trailing blanks; InstallWindowTexts hooks
 * it up, and list formats are put together from it piece by piece.
 */
#include "core/window_texts.h"

#include "core/lang_text.h"
#include "core/std_message.h"
#include "platform/text/text.h"

namespace kest::core {

std::string WindowText(long number) {
  const std::string t = LangText(number);
  return std::string(text::TrimRight(t));
}

namespace {
std::string MessageBoxText(int number) { return WindowText(number); }
}  // namespace

void InstallWindowTexts() {
  // The default text of a description is not used: once the table is in
  // place a text missing from it shows as missing, so it gets noticed.
  InstallWindowTranslation();
  SetMessageTextLookup(&MessageBoxText);
}

std::string TranslatedFormat(std::initializer_list<FormatPiece> pieces) {
  std::string out;
  for (const FormatPiece& p : pieces) {
    out += p.fixed;
    if (p.header != 0) out += WindowText(p.header);
  }
  return out;
}

void SetListFormat(runtime::ControlDesc& list, std::initializer_list<FormatPiece> pieces) {
  list.format = TranslatedFormat(pieces);
  // Cleared first, so a second call for the same list replaces its pieces instead of adding to
  // them.
  list.formatPieces.clear();
  for (const FormatPiece& p : pieces) list.formatPieces.push_back({std::string(p.fixed), static_cast<int>(p.header)});
}

long TextMark(std::string_view t) {
  for (std::size_t open = t.find('('); open != std::string_view::npos; open = t.find('(', open + 1)) {
    std::size_t close = t.find(')', open + 1);
    if (close == std::string_view::npos) return 0;
    std::string_view digits = t.substr(open + 1, close - open - 1);
    // At most nine digits keep n within a 32-bit long. After a rejected group the search resumes
    // just behind its "(", so "((12)" drops "(12" and then yields 12.
    if (digits.empty() || digits.size() > 9) continue;
    bool all = true;
    for (char c : digits) all = all && c >= '0' && c <= '9';
    if (!all) continue;
    long n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
  }
  return 0;
}

}  // namespace kest::core
