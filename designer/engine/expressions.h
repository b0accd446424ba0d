// Report expressions as the designer and the engine evaluate them: the
// evaluator of platform/expr over the report's bound names, with the
// designer's message when an expression fails.
#pragma once

#include <string>
#include <string_view>

namespace kest::designer {

class ReportJob;

inline constexpr std::size_t kExpressionValueSize = 512;  // characters of a value

// 1 after the user chose Abort in the evaluation error message, else 0;
// reset by every evaluation. Kept per logical thread, as the bindings are.
long& EvaluateAborted();
// Set by EvaluateExpression when the expression could not be evaluated and
// the user chose to go on ("Пропустить"): the run skips it from then on.
long& EvaluateFailed();

// The value of the clipped text as text, cut to 512 characters; blank when
// it failed, after the Abort/Ignore message.
std::string EvaluateExpression(std::string_view expression);

// The clipped text with every blank turned into "_".
std::string MakeBindName(std::string_view text);
// The part of the clipped path behind its last "\" or "/", in upper case.
std::string BareFileName(std::string_view path);

// The display names of the four built-in variables in the current language
// ("Report_Title" under "English", "Наименование_отчета" under "Russian").
std::string ReportTitleName();
std::string RecordCounterName();
std::string PageCounterName();
std::string TotalOfPagesName();

// Binds Report_Title, Record_Counter, Page_Counter, Total_Of_Pages, their
// four display names and CAPITALIZE to the object's fields.
void BindBuiltinNames(ReportJob& job);

}  // namespace kest::designer
