// The user-variable window: makes and changes a user variable or total on
// its line of the dictionary, keeping the line, the variable and its bound
// name in step.
#pragma once

#include <string>
#include <vector>

#include "designer/engine/dictionary.h"

namespace kest::designer {

inline constexpr std::string_view kUpdateTotalLabel = "UpdateTotalWindow";

// The six total-type texts (1 sum ... 6 evaluate) in the current language.
std::vector<std::string> TotalTypeTexts();
// The evaluate-on choices for a line of the dictionary, in list order.
std::vector<std::string> EvaluateOnChoices(const DictionaryQueue& queue, bool calculated);
// The stored EVALUATEON of choice n (from 1) of that list, and back.
long EncodeEvaluateOn(const std::vector<std::string>& choices, std::size_t n);
std::size_t DecodeEvaluateOn(const std::vector<std::string>& choices, long evaluateOn);
// Whether line position (from 1) lies at or after "Calculated Fields" and
// before "Gather Totals".
bool InCalculatedArea(const DictionaryQueue& queue, std::size_t position);

// Runs the window on the line at position (from 1) of queue: mode 1
// inserts a variable after it, 2 changes the variable of the line; any
// other mode closes at once. True when saved (modified is then 1 and
// position the line of the variable).
bool UpdateTotalWindow(DictionaryQueue& queue, std::size_t& position, long mode, long& modified);

}  // namespace kest::designer
