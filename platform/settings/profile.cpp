/*
 * Reads and edits settings files made of sections and key=value lines. A read checks the name,
 * resolves it to a path, parses the whole file into a ProfileDocument and answers from that, so
 * nothing is cached between calls. Writes and deletes go through Rewrite, which locks, reads,
 * parses, applies one change, serializes and replaces the file. Each parsed line keeps its raw
 * text beside its name, folded name and value: lookups use the parsed fields while Serialize uses
 * only the raw text, so an edit must update both.
 */
#include "platform/settings/profile.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/settings/file_io.h"
#include "platform/text/system.h"
#include "platform/text/text.h"

namespace kest::settings {
namespace {

// Strips only spaces and tabs, so Parse has to drop a carriage return itself before trimming. The
// result points into the caller's text and is valid only as long as that is.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A name the file can hold so that it reads back as the same name.
bool ValidSectionName(std::string_view s) {
  s = TrimBlanks(s);
  // Parse ends a section name at the first ']', so "a]b" would read back as "a".
  return !s.empty() && text::Length(s) <= kMaxProfileName && !HasLineBreak(s) &&
         s.find(']') == std::string_view::npos;
}

bool ValidKeyName(std::string_view s) {
  s = TrimBlanks(s);
  // With '=' inside, key "a=b" and value "c" would read back as key "a" and value "b=c". A leading
  // ';' would turn the line into a comment and a leading '[' into a possible section header.
  return !s.empty() && text::Length(s) <= kMaxProfileName && !HasLineBreak(s) &&
         s.find('=') == std::string_view::npos && s.front() != ';' && s.front() != '[';
}

// An empty value is allowed; a line break would push the rest of the value onto a line of its own.
// The length counts surrounding blanks, which Set drops later.
bool ValidValue(std::string_view s) { return text::Length(s) <= kMaxProfileValue && !HasLineBreak(s); }

// The limit applies to the name as given, not to the resolved path. An empty name passes, as it
// stands for the system profile. A NUL would end the path early wherever it is used as a C string.
bool ValidPath(std::string_view file) {
  return text::Length(file) <= kMaxProfilePath &&
         file.find('\0') == std::string_view::npos;
}

std::string EnvOr(const char* name) { return text::GetEnv(name).value_or(std::string()); }

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string ProfileDirectory() {
  // An empty variable counts as unset here and below. This directory is used as it stands:
  // "/srv/a" gives "/srv/a/", with no "kest/" added.
  std::string dir = EnvOr(kProfileDirVariable);
  if (!dir.empty()) return WithSlash(dir);
  dir = EnvOr("XDG_CONFIG_HOME");
  if (!dir.empty()) return WithSlash(dir) + "kest/";
  dir = EnvOr("HOME");
  if (dir.empty()) dir = "/tmp";
  return WithSlash(dir) + ".config/kest/";
}

std::string ResolveProfilePath(std::string_view file) {
  std::string path(file.empty() ? std::string_view(kSystemProfileName) : file);
  // Separators are unified before the search for '/', so "sub\a.ini" becomes "sub/a.ini", counts
  // as having a directory and is not put under ProfileDirectory().
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.find('/') == std::string::npos) path = ProfileDirectory() + path;
  return path;
}

// Splits the text into sign, whole digits and fraction, and converts only the whole digits: "
// -12.75 " gives -12.
long ProfileNumber(std::string_view text) {
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  std::string_view whole = s.substr(0, digits);
  std::string_view rest = s.substr(digits);
  std::size_t fraction = 0;
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    while (fraction < rest.size() && rest[fraction] >= '0' && rest[fraction] <= '9') ++fraction;
    rest.remove_prefix(fraction);
  }
  // Leftover text makes the whole string invalid, so "12px" and "1.2.3" give 0 rather than 12 and
  // 1. The digit count rejects a lone sign or ".".
  if (!rest.empty() || digits + fraction == 0) return 0;
  if (whole.empty()) return 0;
  unsigned long magnitude = 0;
  auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), magnitude);
  (void)end;
  if (error != std::errc()) return 0;
  constexpr unsigned long kMax = static_cast<unsigned long>(__LONG_MAX__);
  if (negative) {
    // The negative range reaches one further than the positive one. That last magnitude does not
    // fit a long, so it cannot be cast and then negated; the result is built as -__LONG_MAX__ - 1
    // instead.
    if (magnitude > kMax + 1UL) return 0;
    return magnitude == kMax + 1UL ? -__LONG_MAX__ - 1L : -static_cast<long>(magnitude);
  }
  if (magnitude > kMax) return 0;
  return static_cast<long>(magnitude);
}

// Classifies each line while keeping its raw text, so that Serialize gives back the same bytes if
// nothing is changed.
ProfileDocument ProfileDocument::Parse(std::string_view text) {
  ProfileDocument doc;
  if (text.empty()) return doc;
  doc.final_eol_ = text.back() == '\n';
  // The last line end is remembered in final_eol_ and removed, otherwise "a\nb\n" would yield a
  // third, empty line.
  if (doc.final_eol_) text.remove_suffix(1);
  bool first = true;
  for (;;) {
    auto nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    Line line;
    line.raw = std::string(raw);
    std::string_view content = raw;
    if (!content.empty() && content.back() == '\r') {
      content.remove_suffix(1);
      // The first line alone decides eol_, which Set uses when it appends a new section.
      if (first) doc.eol_ = "\r\n";
    }
    // The byte order mark is skipped for matching only. It stays in raw, so a rewrite preserves
    // it.
    if (first && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    first = false;
    std::string_view t = TrimBlanks(content);
    if (!t.empty() && t.front() == '[') {
      auto close = t.find(']');
      // Text after ']' is ignored for matching. A line with no ']' or a blank name stays kOther
      // and so does not end the section above it.
      if (close != std::string_view::npos) {
        std::string_view name = TrimBlanks(t.substr(1, close - 1));
        if (!name.empty()) {
          line.kind = Kind::kSection;
          line.name = std::string(name);
          line.fold = text::FoldKey(name);
        }
      }
    } else if (!t.empty() && t.front() != ';') {
      // Splitting at the first '=' makes "a=b=c" key "a" with value "b=c". A line such as "=x" has
      // no key and stays kOther.
      auto eq = t.find('=');
      if (eq != std::string_view::npos) {
        std::string_view key = TrimBlanks(t.substr(0, eq));
        if (!key.empty()) {
          line.kind = Kind::kKey;
          line.name = std::string(key);
          line.fold = text::FoldKey(key);
          line.value = std::string(TrimBlanks(t.substr(eq + 1)));
        }
      }
    }
    doc.lines_.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return doc;
}

std::string ProfileDocument::Serialize() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines_[i].raw;
  }
  // With no lines left, for example after the only section was removed, the result is empty rather
  // than a lone line end.
  if (!lines_.empty() && final_eol_) out += '\n';
  return out;
}

// Expects a name already trimmed and folded. The range runs up to the next section header, so it
// includes trailing blank lines and comments. A later section of the same name is not merged in,
// and begin and end are left untouched on failure.
bool ProfileDocument::FindSection(std::string_view fold, std::size_t& begin,
                                  std::size_t& end) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection && lines_[i].fold == fold) {
      begin = i;
      end = i + 1;
      while (end < lines_.size() && lines_[end].kind != Kind::kSection) ++end;
      return true;
    }
  }
  return false;
}

std::optional<std::string> ProfileDocument::Get(std::string_view section,
                                                std::string_view key) const {
  std::size_t begin = 0, end = 0;
  if (!FindSection(text::FoldKey(TrimBlanks(section)), begin, end)) return std::nullopt;
  std::string fold = text::FoldKey(TrimBlanks(key));
  for (std::size_t i = begin + 1; i < end; ++i) {
    // The first of several equal keys wins. A key with nothing after '=' returns an empty string,
    // which is distinct from nullopt, so callers do not fall back to their default.
    if (lines_[i].kind == Kind::kKey && lines_[i].fold == fold) return lines_[i].value;
  }
  return std::nullopt;
}

// Does not validate its arguments; WriteProfileString does that beforehand, so that the lines
// built here parse back to the same name and value.
void ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  value = TrimBlanks(value);
  // Serialize adds only '\n' and raw carries any '\r', so new lines in a CRLF file need their own.
  std::string cr = eol_ == "\r\n" ? "\r" : "";
  Line line;
  line.kind = Kind::kKey;
  line.name = std::string(key);
  line.fold = text::FoldKey(key);
  line.value = std::string(value);
  std::size_t begin = 0, end = 0;
  if (!FindSection(text::FoldKey(section), begin, end)) {
    Line head;
    head.kind = Kind::kSection;
    head.name = std::string(section);
    head.fold = text::FoldKey(section);
    head.raw = "[" + head.name + "]" + cr;
    line.raw = line.name + "=" + line.value + cr;
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(line));
    final_eol_ = true;
    return;
  }
  // Starting at the header puts the first key of an empty section right below it. For "[A]",
  // "x=1", "", "[B]" it ends at 1, so the new key goes in at index 2, before the blank line.
  std::size_t last_key = begin;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (lines_[i].kind != Kind::kKey) continue;
    last_key = i;
    if (lines_[i].fold == line.fold) {
      Line& old = lines_[i];
      bool had_cr = !old.raw.empty() && old.raw.back() == '\r';
      old.value = line.value;
      // The line is rebuilt from the stored name, so "Key = 1" set to 2 becomes "Key=2": the
      // spelling stays, the blanks around '=' go.
      old.raw = old.name + "=" + old.value + (had_cr ? "\r" : "");
      return;
    }
  }
  // A new key joins its section with the line end of the line it follows.
  const std::string& prev = lines_[last_key].raw;
  bool prev_cr = !prev.empty() && prev.back() == '\r';
  line.raw = line.name + "=" + line.value + (prev_cr ? "\r" : "");
  if (last_key + 1 == lines_.size()) final_eol_ = true;
  // The insertion can move the stored lines, so prev must not be used after this.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last_key + 1), std::move(line));
}

// Removes only the first match, the same entry that Get would return.
bool ProfileDocument::Remove(std::string_view section, std::string_view key) {
  std::size_t begin = 0, end = 0;
  if (!FindSection(text::FoldKey(TrimBlanks(section)), begin, end)) return false;
  std::string fold = text::FoldKey(TrimBlanks(key));
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (lines_[i].kind == Kind::kKey && lines_[i].fold == fold) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool ProfileDocument::RemoveSection(std::string_view section) {
  std::size_t begin = 0, end = 0;
  if (!FindSection(text::FoldKey(TrimBlanks(section)), begin, end)) return false;
  // The erased range includes comments and blank lines that stand just above the next header.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
               lines_.begin() + static_cast<std::ptrdiff_t>(end));
  return true;
}

std::vector<std::string> ProfileDocument::Sections() const {
  std::vector<std::string> names;
  // Folded names are compared, so "[Main]" and "[MAIN]" give one entry, spelled like the first.
  std::vector<std::string> seen;
  for (const Line& line : lines_) {
    if (line.kind != Kind::kSection) continue;
    bool dup = false;
    for (const auto& f : seen) dup = dup || f == line.fold;
    if (dup) continue;
    seen.push_back(line.fold);
    names.push_back(line.name);
  }
  return names;
}

// Unlike Sections, a repeated key is listed each time it occurs.
std::vector<std::string> ProfileDocument::Keys(std::string_view section) const {
  std::vector<std::string> names;
  std::size_t begin = 0, end = 0;
  if (!FindSection(text::FoldKey(TrimBlanks(section)), begin, end)) return names;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if (lines_[i].kind == Kind::kKey) names.push_back(lines_[i].name);
  }
  return names;
}

namespace {

// Reads the document of a file; false when it exists but cannot be read.
bool LoadDocument(const std::string& path, ProfileDocument& doc) {
  std::string content;
  detail::ReadStatus status = detail::ReadWholeFile(path, content);
  if (status == detail::ReadStatus::kFailed) return false;
  doc = ProfileDocument::Parse(content);
  return true;
}

// Kept per thread, so a write on another thread cannot change the answer before the caller asks.
// Each Rewrite clears it on entry.
thread_local bool t_last_write_busy = false;

// Read-modify-write of one file under its lock.
template <typename Change>
bool Rewrite(std::string_view file, Change change) {
  t_last_write_busy = false;
  if (!ValidPath(file)) return false;
  std::string path = ResolveProfilePath(file);
  // Only the profile directory is created on demand; a directory given in the name must already
  // exist. This comes before the lock, whose file lies beside the target.
  if (file.find_first_of("/\\") == std::string_view::npos &&
      !detail::MakeDirectories(ProfileDirectory())) {
    return false;
  }
  // A read-only file stays as it is, although the rename could replace it.
  if (detail::PathExists(path) && !detail::WritableFile(path)) return false;
  // Held from before the read until the replacement is done. If the read came first, two writers
  // could start from the same content and the later one would drop the other's key.
  detail::FileLock lock(path);
  if (!lock.locked()) {
    t_last_write_busy = lock.busy();
    return false;
  }
  std::string before;
  if (detail::ReadWholeFile(path, before) == detail::ReadStatus::kFailed) return false;
  ProfileDocument doc = ProfileDocument::Parse(before);
  if (!change(doc)) return true;  // nothing to change
  std::string after = doc.Serialize();
  // Unchanged text skips the replacement, for example when a key is set to the value it already
  // has in the same form.
  if (after == before) return true;
  return detail::ReplaceFile(path, after);
}

}  // namespace

bool LastWriteWasBusy() { return t_last_write_busy; }

std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view default_value, std::string_view file) {
  if (!ValidPath(file) || text::Length(TrimBlanks(section)) > kMaxProfileName ||
      text::Length(TrimBlanks(key)) > kMaxProfileName) {
    return std::string(default_value);
  }
  ProfileDocument doc;
  if (!LoadDocument(ResolveProfilePath(file), doc)) return std::string(default_value);
  std::optional<std::string> value = doc.Get(section, key);
  if (!value) return std::string(default_value);
  // A file edited by hand may hold a longer value than WriteProfileString accepts.
  return text::Clip(*value, kMaxProfileValue);
}

long GetProfileNumber(std::string_view section, std::string_view key, long default_value,
                      std::string_view file) {
  // The default travels as text and is parsed back unchanged. A key that exists but holds no
  // number, such as "Size=", gives 0 and not the default.
  std::string value = GetProfileString(section, key, std::to_string(default_value), file);
  return ProfileNumber(value);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file) {
  // Checked before Rewrite, so a refused write creates no directory and takes no lock.
  if (!ValidSectionName(section) || !ValidKeyName(key) || !ValidValue(value)) return false;
  return Rewrite(file, [&](ProfileDocument& doc) {
    doc.Set(section, key, value);
    return true;
  });
}

bool WriteProfileNumber(std::string_view section, std::string_view key, long value,
                        std::string_view file) {
  return WriteProfileString(section, key, std::to_string(value), file);
}

bool DeleteProfileKey(std::string_view section, std::string_view key, std::string_view file) {
  // Remove returns false for a missing key, which Rewrite treats as nothing to change and reports
  // as success.
  return Rewrite(file, [&](ProfileDocument& doc) { return doc.Remove(section, key); });
}

bool DeleteProfileSection(std::string_view section, std::string_view file) {
  return Rewrite(file, [&](ProfileDocument& doc) { return doc.RemoveSection(section); });
}

std::vector<std::string> ProfileSections(std::string_view file) {
  ProfileDocument doc;
  // An unreadable file gives the same empty list as a file without sections.
  if (!ValidPath(file) || !LoadDocument(ResolveProfilePath(file), doc)) return {};
  return doc.Sections();
}

std::vector<std::string> ProfileKeys(std::string_view section, std::string_view file) {
  ProfileDocument doc;
  if (!ValidPath(file) || !LoadDocument(ResolveProfilePath(file), doc)) return {};
  return doc.Keys(section);
}

}  // namespace kest::settings
