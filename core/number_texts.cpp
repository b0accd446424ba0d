/*
 * Picks separators and plural forms by whether LanguageNumber is 1, read afresh on each call, so a
 * change of it takes effect at once. Display and input meet in the picture record:
 * LanguageSeparators rewrites it, and TypedInLanguage looks at the result to decide how a typed
 * period reads.
 */
#include "core/number_texts.h"

#include "core/lang_text.h"
#include "platform/datetime/format.h"

namespace kest::core {

namespace {
constexpr datetime::BYTE kCommaGrouping = 1, kPeriodGrouping = 2, kSpaceGrouping = 4;
constexpr datetime::BYTE kPeriodPoint = 1, kCommaPoint = 2;
}  // namespace

bool RussianNumbers() { return LanguageNumber == 1; }

datetime::PictureRecord LanguageSeparators(datetime::PictureRecord record) {
  if (!RussianNumbers() || record.TYPE != datetime::kPictureNumeric) return record;
  auto& n = record.NUMERIC;
  if (n.GROUPING == kCommaGrouping && n.DECIMALSEPARATOR == kPeriodPoint) {
    n.GROUPING = kSpaceGrouping;
    n.DECIMALSEPARATOR = kCommaPoint;
  }
  return record;
}

std::string TypedInLanguage(std::string_view typed, const datetime::PictureRecord& record) {
  std::string text(typed);
  // Needs the record after LanguageSeparators: one still with a period point leaves the text
  // alone. A comma already typed keeps every period, so "1.234,5" passes unchanged.
  if (record.TYPE == datetime::kPictureNumeric && record.NUMERIC.DECIMALSEPARATOR == kCommaPoint &&
      record.NUMERIC.GROUPING != kPeriodGrouping && text.find(',') == std::string::npos) {
    for (char& c : text)
      if (c == '.') c = ',';
  }
  return text;
}

std::string GroupedNumber(std::int64_t n) {
  const auto record = datetime::CompilePicture("@n-25");
  return record ? datetime::Format(datetime::Value(n), LanguageSeparators(*record)) : std::to_string(n);
}

PluralForm PluralOf(std::int64_t n) { return PluralOf(n, RussianNumbers()); }

PluralForm PluralOf(std::int64_t n, bool russian) {
  const std::int64_t a = n < 0 ? -n : n;
  if (!russian) return a == 1 ? PluralForm::One : PluralForm::Many;
  const std::int64_t last = a % 10, lastTwo = a % 100;
  // Tested before the last digit: 112 ends in 2 but its last two digits are 12, so it takes Many,
  // while 122 takes Few.
  if (lastTwo >= 11 && lastTwo <= 14) return PluralForm::Many;
  if (last == 1) return PluralForm::One;
  if (last >= 2 && last <= 4) return PluralForm::Few;
  return PluralForm::Many;
}

}  // namespace kest::core
