// Texts at the system's boundary. Inside the program every text is UTF-8;
// the system takes and gives its own form (wide strings on Windows), and
// these convert where a text crosses.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kest::text {

// A path for std::filesystem from a UTF-8 name, and a path's name in UTF-8
// (a plain std::string would be read in the system's code page on Windows).
std::filesystem::path PathOf(std::string_view utf8);
std::string Utf8Of(const std::filesystem::path& path);

// An environment variable's value in UTF-8; nullopt when it is not set.
std::optional<std::string> GetEnv(const char* name);

// Overwrites memory that held a secret, in a way the compiler keeps.
void Wipe(void* data, std::size_t size);
// The same for a string's characters, which are then cleared.
void Wipe(std::string& s);

}  // namespace kest::text
