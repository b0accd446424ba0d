// Settings files in the Windows profile format ("INI" files).
//
//   [Section]
//   Key=value
//   ; a comment
//
// Sections and keys match without regard to case (Cyrillic too). A value is
// taken as it stands between the first '=' and the end of the line, without
// its surrounding blanks: there are no escapes, and '\', ';', '"' and '='
// inside a value are kept. Only a line whose first non-blank character is
// ';' is a comment. A rewrite keeps every other line (comments, blank lines,
// lines that are not understood) as it was and in its place.
//
// A file named without a directory lives in the profile directory (see
// ProfileDirectory). An empty file name stands for the system profile, the
// file kSystemProfileName there. Files are UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::settings {

// Limits of the settings-file operations, in characters.
inline constexpr std::size_t kMaxProfileName = 63;     // section and key names
inline constexpr std::size_t kMaxProfileValue = 1023;  // a value
inline constexpr std::size_t kMaxProfilePath = 259;    // the file name as given

// The system profile: what an empty file name means.
inline constexpr const char* kSystemProfileName = "win.ini";

// Environment variable that moves the profile directory (tests use it).
inline constexpr const char* kProfileDirVariable = "KEST_PROFILE_DIR";

// The directory for settings files named without a directory, ending in
// '/': $KEST_PROFILE_DIR, else $XDG_CONFIG_HOME/kest/, else
// $HOME/.config/kest/.
std::string ProfileDirectory();

// The path a settings-file name stands for: a name without any directory
// lies in ProfileDirectory(), an empty name is the system profile there;
// '\' is taken as a separator.
std::string ResolveProfilePath(std::string_view file);

// The value of a settings text read as a number: optional blanks and sign,
// decimal digits and an optional fraction (dropped). Any other text, and a
// number too large for a long, reads as 0.
long ProfileNumber(std::string_view text);

// One settings file held in memory, line by line, so that a rewrite changes
// only the lines it must.
class ProfileDocument {
 public:
  ProfileDocument() = default;
  // Any text can be parsed; a line that is neither a section, a key nor a
  // comment is kept as it is and otherwise ignored.
  static ProfileDocument Parse(std::string_view text);
  std::string Serialize() const;

  // The value of the first key of that name in the first section of that
  // name; nullopt when there is none.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Sets the value, adding the section (at the end of the file) and the key
  // (after the last key of the section) when they are missing. An existing
  // key keeps its spelling and its place.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key; false when there was none.
  bool Remove(std::string_view section, std::string_view key);
  // Removes the section with all its lines; false when there was none.
  bool RemoveSection(std::string_view section);

  // Section names in file order (each once) and the keys of one section.
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

 private:
  enum class Kind { kOther, kSection, kKey };
  struct Line {
    Kind kind = Kind::kOther;
    std::string raw;   // the line as read, without its line end
    std::string name;  // section or key name as spelled
    std::string fold;  // its folded form, for matching
    std::string value;
  };
  // [begin, end) line range of the first section of that name; begin is the
  // section line itself. Returns false when there is none.
  bool FindSection(std::string_view fold, std::size_t& begin, std::size_t& end) const;

  std::vector<Line> lines_;
  std::string eol_ = "\n";        // the line end the file uses
  bool final_eol_ = true;         // the text ended with a line end
};

// The operations on files. Reads never change a file; a read of a missing,
// unreadable or malformed file gives the default. A write is a
// read-modify-write under an exclusive lock (flock on "<file>.lock"), and the
// new content replaces the old one atomically (temporary file + rename), so
// concurrent writers in several processes lose no key.

// The value of the key, or default_value when the file, section or key is
// missing or a name is beyond the limits. A longer value is cut to
// kMaxProfileValue characters.
std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view default_value, std::string_view file);
// ProfileNumber of the value; default_value when the key is missing.
long GetProfileNumber(std::string_view section, std::string_view key, long default_value,
                      std::string_view file);
// Writes the key, creating the file and section as needed. False when the
// file cannot be written or a name, the value or the path is beyond the
// limits; the file is then left as it was.
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view file);
bool WriteProfileNumber(std::string_view section, std::string_view key, long value,
                        std::string_view file);
// Removes a key or a whole section. True when the file is as asked (a
// missing key or file counts as removed).
bool DeleteProfileKey(std::string_view section, std::string_view key, std::string_view file);
bool DeleteProfileSection(std::string_view section, std::string_view file);
// Whether the last failed write of the calling thread failed because the
// file's lock stayed held (by anyone who can open it) for the whole wait:
// the file is busy, not broken.
bool LastWriteWasBusy();
// Section names and the key names of one section, in file order.
std::vector<std::string> ProfileSections(std::string_view file);
std::vector<std::string> ProfileKeys(std::string_view section, std::string_view file);

}  // namespace kest::settings
