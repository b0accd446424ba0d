#include <cstdlib>
#include <filesystem>

#include "apps/dranvel/program.h"
#include "platform/qt/qt.h"

namespace dranvel {

std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
  return argv0 ? argv0 : "dranvel";
}

bool Unattended() { return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr; }

void PrepareRun(bool unattended) {
  if (!unattended) return;
  // The minimal platform keeps no font database: an unattended run
  // reads no fonts and needs no font cache of its user.
  setenv("QT_QPA_PLATFORM", "minimal", 0);
  // Standard error carries the collector's own messages only, not the
  // toolkit's remarks about the off-screen platform.
  setenv("QT_LOGGING_RULES", "*=false", 1);
}

void RunProcedure(int argc, char** argv, std::string_view procedure, bool) {
  kest::qt::RunWithQt(argc, argv, procedure);
}

// Standard error and the exit status say it all.
void Report(const std::string&, bool, int, const std::vector<std::string>&) {}

}  // namespace dranvel
