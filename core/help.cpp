/*
 * Shows the help topics in one window with a title list, a search entry and a read-only text.
 * RunHelp reads the file once, and each search only filters those topics in memory: FindHelpTopics
 * gives topic numbers, the list is filled from them, and the chosen row leads back through them to
 * its text. The four public procedures differ only in the row selected and the control that has
 * the cursor at the start.
 */
#include "core/help.h"

#include <fstream>

#include "core/lang_text.h"
#include "core/paths.h"
#include "core/procedure_frame.h"
#include "core/settings_file.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/runtime.h"
#include "platform/text/text.h"

namespace kest::core {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::Prop;

namespace {

constexpr char kSection[] = "Help";
constexpr char kHelpFile[] = "kest.hlp";

enum class HelpStart { Contents, Search, OnHelp, Designer };

// The search entry is bound to words, which must outlive the window; RunHelp therefore declares it
// before the window.
rt::WindowDesc HelpDesc(std::string& words) {
  rt::WindowDesc d;
  d.label = "HELP$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Справка(1194)";
  d.titleNumber = 1194;
  d.icon = "help.gif";
  d.at = rt::Rect{0, 0, 380, 230};
  d.resizable = true;
  rt::AddControl(d, "?FIND:PROMPT", ControlType::Prompt, {6, 7, 34, 10}, "Искать:(1196)", 1196);
  rt::ControlDesc& find = rt::AddControl(d, "?FIND", ControlType::Entry, {42, 5, 90, 12});
  find.picture = "@s40";
  find.variable = rt::Bind(words);
  d.controls.push_back(rt::Button("?BUTTONFIND", {134, 4, 20, 14}, "", 0, "find.gif"));
  rt::AddControl(d, "?TOPICS:PROMPT", ControlType::Prompt, {6, 22, 148, 10}, "Разделы:(1195)", 1195);
  rt::ControlDesc& topics = rt::AddControl(d, "?TOPICS", ControlType::List, {6, 34, 148, 172});
  topics.format = "146L(2)";
  rt::ControlDesc& body = rt::AddControl(d, "?TEXT", ControlType::Text, {160, 5, 214, 201});
  body.readOnly = true;
  d.controls.push_back(rt::Button("?CLOSE", {324, 210, 50, 14}, "&Закрыть(20)", 20));
  return d;
}

void RunHelp(HelpStart start) {
  ProcedureFrame frame;
  const std::string path = ProgramPath(kHelpFile);
  const std::vector<HelpTopic> topics = ReadHelpFile(path);
  std::string words;
  rt::Window w(HelpDesc(words));
  w.Open();
  RestoreWindowPlace(SettingsFile, kSection);
  const int list = w.Control("?TOPICS");
  const int body = w.Control("?TEXT");
  // Topic numbers of the listed rows, both counted from 1. If a search leaves topics 3 and 7, row
  // 2 reads shown[1] = 7 and shows topics[6]. It must be refilled together with the rows, or a
  // click shows another topic's text.
  std::vector<long> shown;

  auto showTopic = [&](long row) {
    w.Set(list, Prop::Selected, row);
    if (row >= 1 && row <= static_cast<long>(shown.size())) {
      w.Set(body, Prop::Text, topics[static_cast<std::size_t>(shown[static_cast<std::size_t>(row - 1)] - 1)].text);
    } else {
      // A search without a match just empties the text; the message with the path appears only
      // when the file gave no topics at all.
      w.Set(body, Prop::Text, topics.empty() ? WindowText(1197) + " " + path : std::string());
    }
  };
  auto fill = [&] {
    shown = FindHelpTopics(topics, words);
    std::vector<rt::ListRow> rows;
    for (long n : shown) rows.push_back(rt::ListRow{{topics[static_cast<std::size_t>(n - 1)].title}});
    w.SetRows(list, rows);
    showTopic(shown.empty() ? 0 : 1);
  };
  fill();
  if (start == HelpStart::OnHelp || start == HelpStart::Designer) {
    // the help about the help, or the report designer's section
    const char* title = start == HelpStart::OnHelp ? "справк" : "редактор отчетов";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // Titles are lowered before the comparison, so the sought text must itself be in lower case.
      // When no title holds it, the first topic selected by fill() stays.
      if (text::Lower(topics[static_cast<std::size_t>(shown[i] - 1)].title).find(title) != std::string::npos) {
        showTopic(static_cast<long>(i) + 1);
        break;
      }
    }
  }
  w.Select(start == HelpStart::Search ? w.Control("?FIND") : list);

  while (w.Accept()) {
    const rt::Event& e = w.event();
    if (e.code == rt::EventCode::NewSelection && e.control == list) {
      showTopic(w.GetLong(list, Prop::Selected));
    } else if (e.code == rt::EventCode::Accepted) {
      if (e.control == w.Control("?FIND") || e.control == w.Control("?BUTTONFIND")) {
        // Blank words bring the full list back.
        fill();
      } else if (e.control == w.Control("?CLOSE")) {
        w.Post(rt::EventCode::CloseWindow);
      }
    }
  }
  // Done before the close, while the window whose place is saved is still open.
  SaveWindowPlace(SettingsFile, kSection);
  w.Close();
}

}  // namespace

std::vector<HelpTopic> ReadHelpFile(const std::string& path) {
  std::vector<HelpTopic> topics;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // The stream is binary, so the CR of a CR LF line end is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The mark counts only at the very start of a line and with its blank: "#x", "## x" or an
    // indented "# x" stays ordinary text.
    if (line.rfind("# ", 0) == 0) {
      topics.push_back({std::string(text::Trim(line.substr(2))), {}});
    } else if (!topics.empty()) {
      std::string& t = topics.back().text;
      // No line break is added while the text is empty, so blank lines right after a title vanish;
      // those between paragraphs are kept.
      if (!t.empty()) t += "\r\n";
      t += line;
    }
  }
  for (HelpTopic& t : topics) {
    while (!t.text.empty() && (t.text.back() == '\n' || t.text.back() == '\r' || t.text.back() == ' ')) t.text.pop_back();
  }
  return topics;
}

std::vector<long> FindHelpTopics(const std::vector<HelpTopic>& topics, std::string_view words) {
  // The words are sought as one phrase, inner blanks included, not word by word. Results keep the
  // order of the file.
  const std::string sought = text::Lower(text::Trim(words));
  std::vector<long> found;
  for (std::size_t i = 0; i < topics.size(); ++i) {
    if (sought.empty() || text::Lower(topics[i].title).find(sought) != std::string::npos ||
        text::Lower(topics[i].text).find(sought) != std::string::npos)
      found.push_back(static_cast<long>(i) + 1);
  }
  return found;
}

void Help_Contents() { RunHelp(HelpStart::Contents); }
void Help_Search() { RunHelp(HelpStart::Search); }
void Help_OnHelp() { RunHelp(HelpStart::OnHelp); }
void Help_Designer() { RunHelp(HelpStart::Designer); }

void RegisterHelp() {
  rt::RegisterProcedure("Help:Contents", &Help_Contents);
  rt::RegisterProcedure("Help:Search", &Help_Search);
  rt::RegisterProcedure("Help:OnHelp", &Help_OnHelp);
  rt::RegisterProcedure("Help:Designer", &Help_Designer);
}

}  // namespace kest::core
