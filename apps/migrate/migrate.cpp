#include "apps/migrate/migrate.h"

#include "core/owner_key.h"

#include <openssl/evp.h>

#include <cstring>

#include <algorithm>
#include <cstdio>

#include "core/data_dictionary.h"
#include "core/handover_password.h"
#include "core/parameters.h"
#include "core/registry_paths.h"
#include "import/record_computer.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::migrate {

namespace {

using files::Declaration;

struct Source {
  const Declaration* decl = nullptr;
  std::string* path = nullptr;
  std::string file;
};

// The first declaration of every data file of the data set, with its file
// name: the dictionary's files, then the two the dictionary does not list,
// the import's marks of the runs it imported (without them every run ever
// collected would be imported again) and the hand-over password's table.
std::vector<Source> DataSet() {
  std::vector<Source> out;
  for (const core::DataPathValue& v : core::DataPathValues()) {
    for (const Declaration* d : core::AllDeclarations()) {
      if (d->path == v.variable && core::FirstDeclaration(*d) == d) {
        out.push_back({d, v.variable, std::string(v.default_name)});
        break;
      }
    }
  }
  out.push_back({&import::IMPR, import::IMPR.path, "impruns.tps"});
  out.push_back({&core::HOPW, core::HOPW.path, "hopass.tps"});
  return out;
}

// The collectors' hand-over files under the names the docs give them: they
// may lie beside the data set, but the collectors keep writing them where
// their dranvel.ini names them, so they are not moved with it.
bool HandOverFile(const std::string& name) { return name == "w.tps" || name == "ws.tps" || name == "wh.tps"; }

std::string Join(const std::string& folder, const std::string& file) {
  std::string f = folder;
  while (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  return f + "/" + file;
}

// The parameter file of a data set names it in the station's key file.
std::string ParameterFileOf(const std::string& folder) {
  for (const auto& v : core::DataPathValues())
    if (v.variable == &core::DataFileName_STP) return Join(folder, std::string(v.default_name));
  return Join(folder, "stp.tps");
}

std::string Failure(const std::string& what) {
  return what + ": " + files::ErrorText() + (files::FileErrorText().empty() ? "" : " (" + files::FileErrorText() + ")");
}

// A record as every field element and BLOB of it, in declaration order.
struct Record {
  std::vector<files::Value> values;
  std::vector<std::string> blobs;
};

void ReadBuffer(const Declaration& d, Record* r) {
  r->values.clear();
  r->blobs.clear();
  for (int f = 0; f < static_cast<int>(d.fields.size()); ++f) {
    const files::FieldRef ref{&d, f};
    const int n = d.fields[static_cast<std::size_t>(f)].dim > 0 ? d.fields[static_cast<std::size_t>(f)].dim : 1;
    for (int e = 1; e <= n; ++e) r->values.push_back(files::GetValue(ref, e));
  }
  for (const auto& b : d.blobs) r->blobs.push_back(files::BlobGet(d, b.name));
}
void WriteBuffer(const Declaration& d, const Record& r) {
  files::Clear(d);
  std::size_t i = 0;
  for (int f = 0; f < static_cast<int>(d.fields.size()); ++f) {
    const files::FieldRef ref{&d, f};
    const int n = d.fields[static_cast<std::size_t>(f)].dim > 0 ? d.fields[static_cast<std::size_t>(f)].dim : 1;
    for (int e = 1; e <= n; ++e) files::SetValue(ref, r.values[i++], e);
  }
  for (std::size_t b = 0; b < d.blobs.size(); ++b) files::BlobSet(d, d.blobs[b].name, r.blobs[b]);
}

std::string Serialize(const Record& r) {
  std::string out;
  auto add = [&out](const std::string& s) {
    out += std::to_string(s.size()) + ":" + s;
  };
  for (const files::Value& v : r.values) {
    if (std::holds_alternative<std::int64_t>(v)) {
      add("i" + std::to_string(std::get<std::int64_t>(v)));
    } else if (std::holds_alternative<double>(v)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "d%.6f", std::get<double>(v));
      add(buf);
    } else {
      add("s" + std::get<std::string>(v));
    }
  }
  for (const std::string& b : r.blobs) add("b" + b);
  return out;
}

// SHA-256 over the sorted serialized records: independent of the order in
// which a back end hands them over and of record numbers.
std::string Checksum(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  for (const std::string& row : rows) {
    const std::string len = std::to_string(row.size()) + "\n";
    EVP_DigestUpdate(ctx, len.data(), len.size());
    EVP_DigestUpdate(ctx, row.data(), row.size());
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, md, &n);
  EVP_MD_CTX_free(ctx);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

// Reads a whole table; false with *error on a failure, true with
// *present false when the file or table is not there.
bool ReadAll(const Source& s, const std::string& folder, std::vector<Record>* records, bool* present,
             std::string* error) {
  records->clear();
  *s.path = Join(folder, s.file);
  files::Open(*s.decl, 0x20);  // read, and nobody writes meanwhile
  if (files::ErrorCode() == files::kFileNotFound) {
    *present = false;
    return true;
  }
  if (files::ErrorCode() != 0) return *error = Failure(*s.path), false;
  *present = true;
  files::Set(*s.decl);
  for (;;) {
    files::Next(*s.decl);
    if (files::ErrorCode() == files::kNoRecord) break;
    if (files::ErrorCode() != 0) {
      *error = Failure(*s.path);
      files::Close(*s.decl);
      return false;
    }
    records->emplace_back();
    ReadBuffer(*s.decl, &records->back());
  }
  files::Close(*s.decl);
  return true;
}

std::string Sum(const std::vector<Record>& records) {
  std::vector<std::string> rows;
  rows.reserve(records.size());
  for (const Record& r : records) rows.push_back(Serialize(r));
  return Checksum(std::move(rows));
}

}  // namespace

bool Summarize(const std::string& folder, const std::string& file, std::int64_t* count, std::string* checksum,
               std::string* error) {
  for (const Source& s : DataSet()) {
    if (s.file != file) continue;
    std::vector<Record> records;
    bool present = false;
    if (!ReadAll(s, folder, &records, &present, error)) return false;
    *count = static_cast<std::int64_t>(records.size());
    *checksum = present ? Sum(records) : "";
    return true;
  }
  *error = file + ": не файл данных";
  return false;
}

int Migrate(const std::string& from, const std::string& to, const Options& options,
            std::vector<TableReport>* reports, std::string* error) {
  const std::vector<Source> set = DataSet();
  reports->clear();
  // A data file of the source that is none of the set would stay behind:
  // the move is refused before anything is written.
  std::vector<std::string> held;
  if (!files::DataFilesIn(from, &held)) return *error = Failure(from), 1;
  // A folder without one file of the set (an empty one, a mistyped name)
  // holds no data set: moving it would empty a target, or report nothing.
  const bool any = std::any_of(set.begin(), set.end(), [&held](const Source& s) {
    return std::find(held.begin(), held.end(), s.file) != held.end();
  });
  if (!any) {
    *error = from + ": здесь нет набора данных (ни одного его файла, например " + set.front().file +
             "); ничего не перенесено";
    return 1;
  }
  for (const std::string& name : held) {
    const bool known = std::any_of(set.begin(), set.end(), [&name](const Source& s) { return s.file == name; });
    if (!known && !HandOverFile(name)) {
      *error = Join(from, name) + ": файл данных не из набора kest-migrate, он остался бы в источнике; ничего не перенесено";
      return 1;
    }
  }
  // A target that holds records is refused before anything is written.
  if (!options.overwrite) {
    for (const Source& s : set) {
      *s.path = Join(to, s.file);
      files::Open(*s.decl, 0x40);
      if (files::ErrorCode() == 0) {
        const std::int64_t n = files::Records(*s.decl);
        files::Close(*s.decl);
        if (n > 0) {
          *error = *s.path + ": в цели уже есть записи (" + std::to_string(n) + "); --overwrite заменяет их";
          return 1;
        }
      } else if (files::ErrorCode() != files::kFileNotFound) {
        *error = Failure(*s.path);
        return 1;
      }
    }
  }
  for (const Source& s : set) {
    TableReport report;
    report.file = s.file;
    std::vector<Record> records;
    if (!ReadAll(s, from, &records, &report.present, error)) return 1;
    if (!report.present) {
      reports->push_back(report);
      continue;
    }
    report.records = static_cast<std::int64_t>(records.size());
    report.checksum = Sum(records);
    *s.path = Join(to, s.file);
    files::Create(*s.decl);
    if (files::ErrorCode() != 0) return *error = Failure(*s.path), 1;
    files::Open(*s.decl, 0x12);
    if (files::ErrorCode() != 0) return *error = Failure(*s.path), 1;
    files::Logout(30, {s.decl});
    if (files::ErrorCode() != 0) {
      *error = Failure(*s.path);
      files::Close(*s.decl);
      return 1;
    }
    std::int64_t done = 0;
    for (const Record& r : records) {
      WriteBuffer(*s.decl, r);
      files::Add(*s.decl);
      if (files::ErrorCode() != 0) {
        *error = Failure(*s.path + ", запись " + std::to_string(done + 1));
        files::Rollback();
        files::Close(*s.decl);
        return 1;
      }
      if (options.progress && (++done % 500 == 0 || done == report.records)) {
        options.progress(s.file, done, report.records);
      }
    }
    files::Commit();
    if (files::ErrorCode() != 0) {
      *error = Failure(*s.path);
      files::Close(*s.decl);
      return 1;
    }
    files::Close(*s.decl);
    if (options.progress && report.records == 0) options.progress(s.file, 0, 0);
    std::vector<Record> back;
    bool present = false;
    if (!ReadAll(s, to, &back, &present, error)) return 1;
    report.equal = present && back.size() == records.size() && Sum(back) == report.checksum;
    reports->push_back(report);
    if (!report.equal) {
      *error = *s.path + ": после копирования число записей или контрольная сумма не совпадают";
      return 1;
    }
  }
  return 0;
}

bool TakeOwnerPassword(const std::string& folder, const std::string& given,
                       const std::function<bool(std::string*)>& ask, std::string* password,
                       std::string* message) {
  const std::string set = core::OwnerKeySet(ParameterFileOf(folder));
  core::OwnerKey key;
  const bool key_read = core::ReadOwnerKey(set, key);
  // The parameter file is read with the installation's password, as at a
  // start; it is never made here.
  const std::string keep = core::DataOwner;
  core::DataOwner = core::DefaultOwnerPassword;
  core::DataFileName_STP = ParameterFileOf(folder);
  files::Open(core::STP, files::kReadShared);
  const int opened = files::ErrorCode();
  std::string value;
  if (opened == 0) {
    files::Clear(core::STP);
    files::SetInt(core::STP, core::STP_ID, core::kOwnerPasswordParameter);
    files::Get(core::STP, core::STP_BY_ID);
    if (files::ErrorCode() == 0) value = std::string(text::TrimRight(files::GetString(core::STP, core::STP_PAR)));
    files::Close(core::STP);
  }
  core::DataOwner = keep;
  if (opened == files::kFileNotFound || (opened == 0 && !core::IsOwnerVerifier(value))) {
    const std::string clear(text::TrimRight(text::Clip(value, core::kDataOwnerWidth)));
    *password = !clear.empty()          ? clear
                : !given.empty()        ? given
                : !key.current.empty()  ? std::string(text::TrimRight(key.current))
                                        : std::string(core::DefaultOwnerPassword);
    return true;
  }
  if (opened != 0) {
    *message = Failure(core::DataFileName_STP);
    return false;
  }
  std::vector<std::string> candidates;
  if (!given.empty()) candidates.push_back(given);
  if (!key.current.empty()) candidates.push_back(key.current);
  if (!key.pending.empty()) candidates.push_back(key.pending);
  candidates.insert(candidates.end(), key.previous.begin(), key.previous.end());
  for (const std::string& c : candidates) {
    const std::string trimmed(text::TrimRight(c));
    if (core::OwnerVerifierAdmits(value, trimmed)) {
      *password = trimmed;
      return true;
    }
  }
  const std::string how = "this station does not keep the owner password of the data files in " + folder + " (" +
                          core::OwnerKeyPath() + (key_read ? "" : ", unreadable") +
                          "): run kest-migrate at a terminal and type it when asked, give it as the first line "
                          "of standard input, or start kest once with this data folder and type it there";
  for (int tries = 0; ask && tries < 3; ++tries) {
    std::string typed;
    if (!ask(&typed)) break;
    const std::string trimmed(text::TrimRight(typed));
    ::explicit_bzero(typed.data(), typed.size());
    if (core::OwnerVerifierAdmits(value, trimmed)) {
      *password = trimmed;
      // Kept as kest keeps a typed one: the next run needs no typing.
      core::OwnerKey kept = key;
      if (!kept.current.empty() && kept.current != trimmed) kept.previous.insert(kept.previous.begin(), kept.current);
      kept.current = trimmed;
      core::WriteOwnerKey(set, kept);
      return true;
    }
    std::fprintf(stderr, "kest-migrate: неверный пароль владельца файлов данных\n");
  }
  *message = how;
  return false;
}

std::string StationOwnerPassword(const std::string& folder) {
  core::OwnerKey key;
  if (!core::ReadOwnerKey(core::OwnerKeySet(ParameterFileOf(folder)), key)) return {};
  return key.current;
}

bool KeepStationOwnerPassword(const std::string& folder, const std::string& password) {
  const std::string set = core::OwnerKeySet(ParameterFileOf(folder));
  core::OwnerKey key;
  if (core::ReadOwnerKey(set, key) && !key.current.empty()) return true;
  key = {};
  key.current = password;
  return core::WriteOwnerKey(set, key);
}

}  // namespace kest::migrate
