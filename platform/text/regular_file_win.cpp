/*
 * Opens or tests a path on Windows: the UTF-8 name is made wide first, then the C runtime is asked
 * whether it is a regular file.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/text/regular_file.h"
#include "platform/text/wide.h"

namespace kest::text {

int OpenRegularFile(const std::string& path) {
  const int fd = ::_wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return -1;
  struct _stat64 st {};
  // Asked of the descriptor, not the path, so the answer is about the very file that was opened.
  if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    ::_close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool IsRegularFile(const std::string& path) {
  struct _stat64 st {};
  return ::_wstat64(Wide(path).c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

}  // namespace kest::text
