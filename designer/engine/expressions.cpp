/*
 * Evaluates expression texts through the platform's evaluator and turns a failure into a message
 * whose answer is kept in two flags per logical thread. BindBuiltinNames must have run for the
 * report before its built-in names can be used; it ties them to the job's fields, so later
 * evaluations follow the values as the run changes them.
 */
#include "designer/engine/expressions.h"

#include "core/std_message.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/engine/report_job.h"
#include "platform/expr/expr.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::designer {
namespace {

// Both zero after a successful evaluation; at most one is set after a failed one.
struct EvaluationState {
  long aborted = 0;
  long failed = 0;
};

constexpr std::size_t kTitleSize = 64;
constexpr std::size_t kTotalPagesSize = 4;

}  // namespace

long& EvaluateAborted() { return runtime::ThreadContext::current().local<EvaluationState>().aborted; }
long& EvaluateFailed() { return runtime::ThreadContext::current().local<EvaluationState>().failed; }

std::string EvaluateExpression(std::string_view expression) {
  // Cleared first, so the flags speak only of the latest evaluation; a caller must read them
  // before evaluating again.
  EvaluateAborted() = 0;
  EvaluateFailed() = 0;
  const std::string_view clipped = text::TrimRight(expression);
  std::string value = text::Clip(expr::EvaluateText(clipped), kExpressionValueSize);
  const int error = expr::ErrorCode();
  // Both conditions are needed: a blank value without an error code is a valid result, and a value
  // that is not blank is returned even if a code is set.
  if (text::TrimRight(value).empty() && error != 0) {
    runtime::MessageArgs args;
    args.text = ReportKitText("There is an error in expression:", "Ошибка в выражении:", "Message",
                              "EvaluateError") +
                " " + std::string(clipped);
    args.caption = ReportKitText("Evaluate error", "Ошибка", "Caption", "EvaluateError") + " " +
                   std::to_string(error) + " - " + expr::ErrorText();
    args.icon = runtime::icon::Hand;
    args.buttons = std::to_string(runtime::button::Abort + runtime::button::Ignore);
    args.defaultButton = runtime::button::Abort;
    // Composed as it stands: an expression such as "(1)+" must not be taken
    // for a text number by the message box.
    if (core::ShowComposedMessage(args) == runtime::button::Abort) EvaluateAborted() = 1;
    else EvaluateFailed() = 1;
    // The caller sees a blank after either answer and needs the flags to tell it from a truly
    // blank value.
    return {};
  }
  return value;
}

std::string MakeBindName(std::string_view text) {
  // Trimming comes first, so padding at the end does not turn into underscores.
  std::string name(text::TrimRight(text));
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
}

std::string BareFileName(std::string_view path) {
  const std::string_view clipped = text::TrimRight(path);
  const std::size_t slash = clipped.find_last_of("\\/");
  // Without a separator the whole text is the name; a path that ends in one gives an empty name.
  return text::Upper(slash == std::string_view::npos ? clipped : clipped.substr(slash + 1));
}

std::string ReportTitleName() {
  return MakeBindName(ReportKitText("Report Title", "Наименование отчета", "ReportTitle", "LevelQueue"));
}
std::string RecordCounterName() {
  return MakeBindName(ReportKitText("Record Counter", "Счетчик Записей", "RecordCounter", "LevelQueue"));
}
std::string PageCounterName() {
  return MakeBindName(ReportKitText("Page Counter", "Счетчик Страниц", "PageCounter", "LevelQueue"));
}
std::string TotalOfPagesName() {
  return MakeBindName(ReportKitText("Total Of Pages", "Всего Страниц", "TotalOfPages", "LevelQueue"));
}

// The bindings take addresses inside job and the getter refers to it, so job must outlive their
// use.
void BindBuiltinNames(ReportJob& job) {
  // Every digit of a page count beyond 9,999 shows; up to four it keeps the
  // field's four places.
  const auto total = [&job] {
    // A count of "7" is padded to four places, while "12345" takes its own length of five and is
    // not cut.
    return expr::Value(text::Pad(job.TOTALOFPAGES, std::max(kTotalPagesSize, text::Length(job.TOTALOFPAGES))));
  };
  // The fixed English name stays valid in every language, beside the translated one.
  for (const std::string& name : {std::string("Report_Title"), ReportTitleName()}) {
    expr::BindString(name, &job.REPORTNAME, kTitleSize);
  }
  for (const std::string& name : {std::string("Record_Counter"), RecordCounterName()}) {
    expr::BindNumber(name, &job.RECORDCOUNTER);
  }
  for (const std::string& name : {std::string("Page_Counter"), PageCounterName()}) {
    expr::BindNumber(name, &job.PAGECOUNTER);
  }
  // A getter rather than an address, because the padded value has to be made afresh at each use.
  for (const std::string& name : {std::string("Total_Of_Pages"), TotalOfPagesName()}) {
    expr::BindGetter(name, total);
  }
  expr::BindFunction(
      "CAPITALIZE", [](std::span<const expr::Value> args) -> std::optional<expr::Value> {
        return expr::Value(Capitalize(expr::TextOf(args[0])));
      });
}

}  // namespace kest::designer
