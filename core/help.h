// The program's help: the topics of the help file "kest.hlp" beside the
// program, a list of their titles, the chosen topic's text and a search
// over titles and texts. The three help items of the main frame's menu
// start it on a thread of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kest::core {

struct HelpTopic {
  std::string title;
  std::string text;  // lines joined by CR LF
};

// The topics of a help file: every line that begins with "# " starts one;
// lines before the first are left out. A file that cannot be read gives
// no topic.
std::vector<HelpTopic> ReadHelpFile(const std::string& path);

// The numbers (from 1) of the topics whose title or text holds the words,
// case ignored; every topic for blank words.
std::vector<long> FindHelpTopics(const std::vector<HelpTopic>& topics, std::string_view words);

// Help:Contents opens on the first topic, Help:Search with the cursor in
// the search entry, Help:OnHelp on the topic about the help itself (the
// first whose title holds "справк").
void Help_Contents();
void Help_Search();
void Help_OnHelp();
// Help:Designer opens on the report designer's section (the first topic
// whose title holds "редактор отчетов").
void Help_Designer();

// Registers the four.
void RegisterHelp();

}  // namespace kest::core
