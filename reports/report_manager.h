// The report manager ZRM:Report:Manager: the report files of the report
// folder as a tree, printed, made, changed or deleted from there.
#pragma once

#include <string_view>

namespace kest::reports {

inline constexpr std::string_view kManagerProcedure = "ZRM:Report:Manager";
inline constexpr std::string_view kManagerSection = "ZRM:Report:Manager";
// The manager's column settings: a settings file named without a directory,
// so it lies in the profile directory (the window place stays in the
// program's own settings file).
inline constexpr std::string_view kManagerSettings = "kest.INI";
// The report folder, relative to the program directory.
inline constexpr std::string_view kReportFolder = ".\\REPORTS";

void ZRM_Report_Manager();

}  // namespace kest::reports
