/*
 * Registry changes go through Open, which walks a path from its top level down and notes each
 * level it had to create. Value and Deny save what was there before, and Text and Dword only pack
 * bytes for Value. Undo works through the three lists newest first: descriptors, then values, then
 * keys, since a denied key refuses the access the value step asks for. It clears each list after
 * use, so the destructor finds nothing left after an explicit Undo.
 */
#include "collector/tests/registry_fixture_win.h"
#include "platform/text/wide.h"

#include <aclapi.h>
#include <sddl.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace kest::collector::testing {
namespace {

REGSAM ViewFlag(windows::View view) { return view == windows::View::k32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

// Parents come before children: A\B\C gives A, A\B and A\B\C, and a path without a backslash gives
// just itself.
std::vector<std::wstring> Levels(const std::wstring& path) {
  std::vector<std::wstring> levels;
  for (std::size_t at = path.find(L'\\'); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    levels.push_back(path.substr(0, at));
  levels.push_back(path);
  return levels;
}

}  // namespace

RegistryFixture::~RegistryFixture() { Undo(); }

HKEY RegistryFixture::Open(HKEY root, const std::wstring& path, windows::View view, REGSAM access) {
  HKEY key = nullptr;
  for (const std::wstring& level : Levels(path)) {
    HKEY k = nullptr;
    DWORD disposition = 0;
    // One call could create the whole path, but the disposition tells only about the last key, so
    // each level is created separately to learn which ones were missing.
    const LONG status = RegCreateKeyExW(root, level.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        access | ViewFlag(view), nullptr, &k, &disposition);
    EXPECT_EQ(status, ERROR_SUCCESS) << text::Narrow(level);
    if (status != ERROR_SUCCESS) return nullptr;
    if (disposition == REG_CREATED_NEW_KEY) made_.push_back({root, level, view});
    if (key != nullptr) RegCloseKey(key);
    key = k;
  }
  return key;
}

void RegistryFixture::Key(HKEY root, const std::string& path, windows::View view) {
  if (HKEY k = Open(root, text::Wide(path), view, KEY_READ)) RegCloseKey(k);
}

void RegistryFixture::Value(HKEY root, const std::string& path, const std::string& name, DWORD type,
                            const std::string& data, windows::View view) {
  const std::wstring wpath = text::Wide(path);
  HKEY k = Open(root, wpath, view, KEY_READ | KEY_WRITE);
  if (k == nullptr) return;
  const std::wstring wname = text::Wide(name);
  Changed c{root, wpath, view, wname, false, REG_NONE, {}};
  DWORD size = 0;
  // The first query has no buffer and yields type and size; the second fetches the data. If the
  // value is absent, existed stays false and Undo deletes it.
  if (RegQueryValueExW(k, wname.c_str(), nullptr, &c.type, nullptr, &size) == ERROR_SUCCESS) {
    c.existed = true;
    c.data.resize(size);
    RegQueryValueExW(k, wname.c_str(), nullptr, &c.type, c.data.data(), &size);
  }
  changed_.push_back(std::move(c));
  EXPECT_EQ(RegSetValueExW(k, wname.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS)
      << path << " " << name;
  RegCloseKey(k);
}

void RegistryFixture::Text(HKEY root, const std::string& path, const std::string& name, const std::string& text,
                           windows::View view) {
  std::wstring wide = text::Wide(text);
  wide.push_back(L'\0');
  // The size is in bytes: "ab" with its NUL is 3 wide characters, so 6 bytes.
  Value(root, path, name, REG_SZ, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t)),
        view);
}

void RegistryFixture::Dword(HKEY root, const std::string& path, const std::string& name, std::uint32_t number,
                            windows::View view) {
  Value(root, path, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof number), view);
}

void RegistryFixture::Deny(HKEY root, const std::string& path, windows::View view) {
  const std::wstring wpath = text::Wide(path);
  HKEY k = Open(root, wpath, view, KEY_READ | WRITE_DAC | READ_CONTROL);
  if (k == nullptr) return;
  Denied d{root, wpath, view, {}};
  DWORD size = 0;
  // Called without a buffer only to learn the size; the old DACL must be read before it is
  // replaced below.
  RegGetKeySecurity(k, DACL_SECURITY_INFORMATION, nullptr, &size);
  d.descriptor.resize(size);
  EXPECT_EQ(RegGetKeySecurity(k, DACL_SECURITY_INFORMATION, d.descriptor.data(), &size), ERROR_SUCCESS);
  PSECURITY_DESCRIPTOR deny = nullptr;
  // A protected DACL with one entry: everyone is denied every right.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;;KA;;;WD)", SDDL_REVISION_1, &deny, nullptr));
  EXPECT_EQ(RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, deny), ERROR_SUCCESS);
  LocalFree(deny);
  RegCloseKey(k);
  denied_.push_back(std::move(d));
}

void RegistryFixture::Undo() {
  // The owner may always change the DACL back.
  for (auto it = denied_.rbegin(); it != denied_.rend(); ++it) {
    HKEY k = nullptr;
    // WRITE_DAC is the only right requested, because the deny entry still refuses the owner rights
    // such as KEY_SET_VALUE.
    if (RegOpenKeyExW(it->root, it->path.c_str(), 0, WRITE_DAC | ViewFlag(it->view), &k) == ERROR_SUCCESS) {
      RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, it->descriptor.data());
      RegCloseKey(k);
    }
  }
  denied_.clear();
  // Reverse order matters when one value was written twice: 1 overwritten by 2, then by 3, saves 1
  // and 2, and Undo restores 2, then 1.
  for (auto it = changed_.rbegin(); it != changed_.rend(); ++it) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(it->root, it->path.c_str(), 0, KEY_SET_VALUE | ViewFlag(it->view), &k) != ERROR_SUCCESS) continue;
    if (it->existed)
      RegSetValueExW(k, it->name.c_str(), 0, it->type, it->data.data(), static_cast<DWORD>(it->data.size()));
    else
      RegDeleteValueW(k, it->name.c_str());
    RegCloseKey(k);
  }
  changed_.clear();
  // A key with subkeys cannot be deleted, so the reverse of the creation order removes A\B before
  // A.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    RegDeleteKeyExW(it->root, it->path.c_str(), ViewFlag(it->view), 0);
  }
  made_.clear();
}

}  // namespace kest::collector::testing
