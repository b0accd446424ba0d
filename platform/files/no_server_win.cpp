// The Windows build has no server back end: the Windows collector hands
// its files over through a shared folder, and kest-import brings them into
// a server's data set (docs/collector.md, "Windows"). A server name
// ("postgresql:...") is refused with a message that says so; no
// transaction is ever a server's.
#include "platform/files/backend.h"
#include "platform/text/text.h"

namespace kest::files {

// These settings are accepted and dropped: there is no server session here for them to act on.
void UseOneServerSession(bool) {}
void SetServerWait(int) {}
void SetNoServerOpenModes(bool) {}

namespace detail {

namespace {

// Refuse puts the refused name and ": " before this text when it has a name.
constexpr char kNoServer[] = "сервер баз данных недоступен в программе для Windows: укажите файл в папке";

// Calls that would need a server's data record kFileNotFound through Refuse. Close, Records,
// Stamp, InTransaction, Commit and Rollback answer quietly with nothing done, so closing or ending
// work leaves the last error as it was.
class NoServer final : public Store {
 public:
  void Open(const Declaration&, Instance&, const std::string& name, int) override { Refuse(name); }
  void Close(Instance&) override {}
  void Create(const Declaration&, const std::string& name, bool) override { Refuse(name); }
  int Remove(const std::string& name) override { return Refuse(name); }
  std::int64_t Records(Instance&) override { return 0; }
  // The comma runs Refuse first and then returns 0, so a caller tells this from a true count of
  // zero by the recorded error only.
  std::int64_t CountEqual(Instance&, int, const std::vector<Cell>&) override { return Refuse({}), 0; }
  std::int64_t PutAll(Instance&, int, const std::vector<Cell>&, int, const Cell&, bool) override {
    return Refuse({}), 0;
  }
  void Empty(Instance&) override { Refuse({}); }
  void Build(Instance&, int) override { Refuse({}); }
  void ReadKey(Instance&, int, const std::vector<Cell>&) override { Refuse({}); }
  void ReadRecord(Instance&, std::int64_t) override { Refuse({}); }
  bool FillBatch(Instance&, bool) override { return Refuse({}), false; }
  FileStamp Stamp(Instance&) override { return {}; }
  void Add(Instance&) override { Refuse({}); }
  void Put(Instance&) override { Refuse({}); }
  void Delete(Instance&) override { Refuse({}); }
  void Logout(double, const std::vector<Instance*>&, bool) override { Refuse({}); }
  // Logout is refused, so no transaction can begin, and Commit and Rollback have nothing to end.
  bool InTransaction() override { return false; }
  void Commit() override {}
  void Rollback() override {}

 private:
  // Hands back what Fail returns, which Remove passes on as its own result. Operations that get no
  // name pass {} and the message stands alone.
  static int Refuse(const std::string& name) {
    return Fail(kFileNotFound, name.empty() ? std::string(kNoServer) : name + ": " + kNoServer);
  }
};

}  // namespace

// Only the first 11 characters are compared, without regard to case: "postgresql:a" is a server
// name, while "C:\data" is too short to be one.
bool IsServerName(std::string_view name) {
  constexpr std::string_view kPrefix = "POSTGRESQL:";
  return name.size() >= kPrefix.size() && text::Upper(name.substr(0, kPrefix.size())) == kPrefix;
}

// One object serves every caller; it holds no state, so sharing it needs no lock.
Store& ServerStore() {
  static NoServer store;
  return store;
}

// nullptr means that the name is not a server's.
Store* StoreFor(std::string_view name) { return IsServerName(name) ? &ServerStore() : nullptr; }

// The failure is both returned and recorded with Fail, so a caller may look at either. The
// passwords are not read, and the file named is the first of the list, if it has a path.
RestampResult ServerChangeOwnerPassword(const std::vector<const Declaration*>& files, std::string_view,
                                        std::string_view, double, const Declaration*) {
  RestampResult r;
  r.code = kFileNotFound;
  r.detail = kNoServer;
  if (!files.empty() && files.front()->path != nullptr) r.file = *files.front()->path;
  Fail(r.code, r.detail);
  return r;
}

// The list of names is left untouched; DataFilesIn has emptied it before the call.
bool ServerDataFiles(const std::string& folder, std::vector<std::string>*) {
  Fail(kFileNotFound, folder + ": " + kNoServer);
  return false;
}

}  // namespace detail
}  // namespace kest::files
