// The designer's modal property windows: a frame's properties, a band's
// print rules (or a sorting band's sort expression). Each edits what it is
// given and answers 1 when the user saved, 0 otherwise.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"

namespace kest::designer {

// What a property window hands the dictionary's name search (F2): the name
// chosen goes into `target` (at most target_size characters) shown by
// control `target_control`; in image mode a file name is chosen; with a
// picture target the field's picture goes there too; in formula mode a
// name starts a formula ("=").
struct NameSearchRequest {
  std::vector<DictionaryEntry>* dictionary = nullptr;
  std::string* target = nullptr;
  std::size_t target_size = 0;
  int target_control = 0;
  bool image_mode = false;
  std::string* picture = nullptr;  // nullptr: no picture target
  bool formula_mode = false;
  long* modified = nullptr;
  long* position = nullptr;
};
// The dictionary window installs itself here; until it does, the name
// search beeps and changes nothing.
using NameSearchHandler = std::function<void(NameSearchRequest&)>;
void SetNameSearchHandler(NameSearchHandler handler);
void RunNameSearch(NameSearchRequest& request);

// The picture wizard on a display picture (at most 20 characters); true
// when it changed it. The wizard installs itself here; until then it beeps.
using PictureWizardHandler = std::function<bool(std::string& picture)>;
void SetPictureWizardHandler(PictureWizardHandler handler);
bool RunPictureWizard(std::string& picture);

// P42$OBJECTPROPERTIESWINDOW: every property of one frame, edited in place
// (the caller hands a copy when Cancel must leave its frame untouched).
long ObjectPropertiesWindow(ReportFrame& frame, std::vector<DictionaryEntry>& dictionary, long& position,
                            long& modified);

// P32$GROUPPROPERTIESWINDOW (P32$BREAKPROPERTIESWINDOW for a sorting band):
// works on copies, written into the band on Save.
long GroupPropertiesWindow(ReportBand& band, std::vector<DictionaryEntry>& dictionary, long& position,
                           long& modified);

}  // namespace kest::designer

namespace kest::designer {

// P39$PAGELAYOUTWINDOW: the report's title and filter, its paper, margins
// and orientation. 1 when the paper, a margin or the orientation was saved
// (the page must be laid out again), else 0.
long PageLayoutWindow(ReportJob& job);

// How the inch entries show a held value (inches x 100 + 48ths): 824 is
// `8  24/48"`. They take that form back, or the inches and the 48ths
// separated by blanks; false for anything else.
std::string InchText(long held);
bool ParseInchText(std::string_view text, long& held);

}  // namespace kest::designer
