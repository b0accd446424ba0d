// Keys and values written into the registry of the machine the tests run
// on, and taken away again: the keys the fixture made are deleted and the
// values it changed in keys that were there before are put back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "collector/registry_win.h"

namespace kest::collector::testing {

class RegistryFixture {
 public:
  RegistryFixture() = default;
  ~RegistryFixture();
  RegistryFixture(const RegistryFixture&) = delete;
  RegistryFixture& operator=(const RegistryFixture&) = delete;

  // Makes the key and every missing level.
  void Key(HKEY root, const std::string& path, windows::View view = windows::View::k64);
  // A value of any type with the data as given.
  void Value(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::string& data,
             windows::View view = windows::View::k64);
  // A REG_SZ value: the text (NULs inside kept) and its terminating NUL.
  void Text(HKEY root, const std::string& path, const std::string& name, const std::string& text,
            windows::View view = windows::View::k64);
  void Dword(HKEY root, const std::string& path, const std::string& name, std::uint32_t number,
             windows::View view = windows::View::k64);
  // Takes every right from everyone on the key (made when missing): no one
  // opens it any more until the fixture goes.
  void Deny(HKEY root, const std::string& path, windows::View view = windows::View::k64);
  // Everything put back now.
  void Undo();

 private:
  struct Made {
    HKEY root;
    std::wstring path;
    windows::View view;
  };
  struct Changed {
    HKEY root;
    std::wstring path;
    windows::View view;
    std::wstring name;
    bool existed;
    DWORD type;
    std::vector<BYTE> data;
  };
  struct Denied {
    HKEY root;
    std::wstring path;
    windows::View view;
    std::vector<BYTE> descriptor;
  };
  HKEY Open(HKEY root, const std::wstring& path, windows::View view, REGSAM access);
  std::vector<Made> made_;
  std::vector<Changed> changed_;
  std::vector<Denied> denied_;
};

}  // namespace kest::collector::testing
