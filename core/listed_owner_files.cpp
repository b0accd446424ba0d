#include "core/listed_owner_files.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "platform/files/encipher.h"

namespace kest::core {

namespace {

// The lists, and a declaration for each file they ever named: the layer
// keys what it knows of a file by its declaration's address, so each one
// stays for the process.
struct Listed {
  std::string path;
  files::Declaration d;
};
struct Lists {
  std::mutex mutex;
  std::vector<std::vector<std::string> (*)()> names;
  std::map<std::string, Listed> declared;
};
Lists& TheLists() {
  static Lists lists;
  return lists;
}

}  // namespace

void AddOwnerFileList(std::vector<std::string> (*names)()) {
  Lists& lists = TheLists();
  std::lock_guard lock(lists.mutex);
  for (auto* n : lists.names)
    if (n == names) return;
  lists.names.push_back(names);
}

std::vector<const files::Declaration*> ListedOwnerFiles() {
  Lists& lists = TheLists();
  std::vector<std::vector<std::string> (*)()> names;
  {
    std::lock_guard lock(lists.mutex);
    names = lists.names;
  }
  std::vector<const files::Declaration*> out;
  for (auto* list : names) {
    const std::vector<std::string> paths = list();  // outside the lock: it reads folders and settings
    std::lock_guard lock(lists.mutex);
    for (const std::string& name : paths) {
      auto [it, made] = lists.declared.try_emplace(name);
      Listed& l = it->second;
      if (made) {
        l.path = name;
        l.d = {.label = "FILE", .message_name = "", .path = &l.path, .attributes = files::kEncrypt, .owner = &DataOwner};
      }
      out.push_back(&l.d);
    }
  }
  return out;
}

std::vector<const files::Declaration*> ListedOwnerFilesBehind() {
  std::vector<const files::Declaration*> out;
  for (const files::Declaration* d : ListedOwnerFiles()) {
    // A file is wholly under the password of its first page: one page read
    // tells, where the whole file would be read to check each page.
    const files::FileKey key = files::FirstPageKey(*d, {DataOwner});
    if (key.kind == files::FileKey::kMissing || (key.kind == files::FileKey::kUnder && key.index == 0)) continue;
    out.push_back(d);
  }
  return out;
}

void ReencipherListedOwnerFiles() {
  const std::vector<const files::Declaration*> list = ListedOwnerFilesBehind();
  // A file refused now is read with the earlier password until the start
  // catches it up, which names it if it is still refused then.
  if (!list.empty()) files::EncipherOwnerFiles(list);
}

}  // namespace kest::core
