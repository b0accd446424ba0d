// Paths of the program: its own directory and the split of a path into its
// directory and file name. '/' is the separator; '\' is accepted on input,
// so a path written on another system still splits where it should.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kest::core {

// The directory of the running program, ending in '/' (from
// /proc/self/exe).
std::string ProgramDirectory();
// Makes ProgramDirectory() return dir (with a '/' added when it has none);
// an empty dir goes back to the program's own directory. For tests.
void SetProgramDirectory(std::string_view dir);

// The directory part of path, up to its last separator: with slash_flag 1
// ending in '/', with 0 without it; "" when path has no separator.
std::string PathDir(std::string_view path, int slash_flag);
// The file-name part of path (after its last separator), without trailing
// blanks, cut to 1024 characters.
std::string PathFile(std::string_view path, int slash_flag = 1);
// The directory part as PathDir gives it; the file-name part goes to
// file_name, cut to file_name_size characters.
std::string SplitFilePath(std::string_view path, std::string& file_name, int slash_flag,
                          std::size_t file_name_size = 1024);

// path with every '\' turned into '/'.
std::string NormalizeSeparators(std::string_view path);
// A name as the program opens it: '\' turned into '/', and a relative name
// taken from the program directory (not the current directory, which is
// wherever the program was started from). Blank stays blank.
std::string ProgramPath(std::string_view name);

}  // namespace kest::core
