/*
 * Reads files, directories and links so that one bad entry costs only itself. File does the
 * reading under a size limit; Text and Attribute build on it and refuse control bytes. Ordinary
 * failures, such as a missing file or a denied read, come back as an empty result without a word,
 * while the unusual ones also add a line to problems_ through Note. That list is shared without a
 * lock, so one reader belongs to one thread at a time.
 */
#include "collector/sys_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/text/text.h"

namespace kest::collector {
namespace fs = std::filesystem;

namespace {

// Errors that mean "not here" or "not for this user": normal on a real
// machine (the serial number is root's only, some attributes refuse reads).
bool QuietError(int e) {
  return e == ENOENT || e == ENOTDIR || e == EACCES || e == EPERM || e == ENODEV || e == ENXIO ||
         e == EINVAL || e == EIO || e == EOPNOTSUPP || e == EAGAIN;
}

bool Binary(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char ch) {
    // With a signed char the bytes of UTF-8 Cyrillic would be negative (0xD0 is -48), fall below
    // 0x20 and make ordinary text look binary.
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
  });
}

}  // namespace

SysReader::SysReader(std::string root) : root_(root.empty() ? std::string("/") : std::move(root)) {}

// `relative` must not begin with a slash: joining "/proc" would replace the root instead of
// extending it.
fs::path SysReader::Path(std::string_view relative) const { return root_ / fs::path(relative); }

void SysReader::Note(const fs::path& path, std::string_view what) {
  problems_.push_back(path.string() + ": " + std::string(what) + ", пропущен");
}

std::optional<std::string> SysReader::File(const fs::path& path, std::size_t limit) {
  // Non-blocking, so a FIFO planted where a file should be cannot stall the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP) Note(path, "петля символических ссылок");
    else if (!QuietError(e)) Note(path, std::string("не прочитан: ") + std::strerror(e));
    return std::nullopt;
  }
  struct stat st {};
  // Checks the opened descriptor, not the path, so the file tested is the file read. A directory
  // also opens for reading and is turned away here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Note(path, "не обычный файл");
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  // Reads to the end without relying on st_size, which for /proc files is usually 0.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      if (!QuietError(e)) Note(path, std::string("не прочитан: ") + std::strerror(e));
      return std::nullopt;
    }
    if (n == 0) break;
    // Checked before appending, so `out` never outgrows the limit. With a limit of 65536, a file
    // of exactly that size passes and one more byte refuses it.
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      Note(path, "больше " + std::to_string(limit) + " байт");
      return std::nullopt;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> SysReader::Text(const fs::path& path, std::size_t limit) {
  std::optional<std::string> s = File(path, limit);
  if (s && Binary(*s)) {
    Note(path, "двоичные данные вместо текста");
    return std::nullopt;
  }
  return s;
}

std::string SysReader::Attribute(const fs::path& path) {
  std::optional<std::string> s = File(path, kAttributeLimit);
  if (!s) return {};
  const std::size_t eol = s->find('\n');
  if (eol != std::string::npos) s->resize(eol);
  // Tested after the cut, so bytes beyond the first line do not matter.
  if (Binary(*s)) {
    Note(path, "двоичные данные вместо текста");
    return {};
  }
  return std::string(text::Trim(*s));
}

std::vector<fs::path> SysReader::Entries(const fs::path& dir) {
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec.value() == ELOOP) Note(dir, "петля символических ссылок");
    else if (!QuietError(ec.value())) Note(dir, "не прочитан: " + ec.message());
    return entries;
  }
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  // Directory order is arbitrary; sorting makes runs comparable. Names compare as text, so "sda10"
  // comes before "sda2".
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return entries;
}

std::string SysReader::LinkName(const fs::path& link) {
  std::error_code ec;
  // Reads the link without following it, so the target need not exist.
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

bool SysReader::Exists(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ELOOP) Note(path, "петля символических ссылок");
  return false;
}

}  // namespace kest::collector
