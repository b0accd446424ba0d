// Files that the program reads whole by a name it was given (a report's
// picture, a printed page, an archive page): only a regular file is read.
// A FIFO, a device or a folder in its place is refused at once instead of
// blocking the open, or the read, for good.
#pragma once

#include <cstddef>
#include <string>

namespace kest::text {

// Opens `path` for reading when it names a regular file (links followed);
// -1 otherwise, with errno set (ENXIO... as open gives, EINVAL for a file
// that is not regular). The descriptor blocks as usual once open.
int OpenRegularFile(const std::string& path);

// Whether `path` names a regular file now (links followed).
bool IsRegularFile(const std::string& path);

}  // namespace kest::text
