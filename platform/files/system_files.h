// What the file layer asks of the system beyond SQLite, one file per system
// (system_files_posix.cpp, system_files_win.cpp). Names are UTF-8; on
// Windows they may hold drive letters and UNC names, with either slash.
#pragma once

#include <cstdint>
#include <string>

namespace kest::files::detail {

// Whether a file is there under the name (SQLite's journal beside a
// database, a copy left by a stopped run).
bool FileExists(const std::string& path);
// Flushes a file, or the entries of a folder, to the disk.
void SyncPath(const std::string& path, bool directory);
// Removes a file; false, with the system's reason, when it could not.
bool RemoveFile(const std::string& path, std::string* why = nullptr);
// Puts the file from in the place of the file to in one step: whoever
// looks finds the one or the other. False, with the reason, when not.
bool RenameOver(const std::string& from, const std::string& to, std::string* why);
// Gives copy the access rights of original (its mode and group; on
// Windows a file made in a folder takes the folder's rights already).
void CopyAccess(const std::string& original, const std::string& copy);
// The size of a file in bytes; -1 when it cannot be told.
std::int64_t FileSizeOf(const std::string& path);
// Made before SQLite opens a file of the shared folder (flags as xOpen
// takes them): a new database with no world access, and neither it nor a
// journal made or opened through a link someone planted there. An SQLite
// result code.
int PrepareForOpen(const char* name, int flags);

}  // namespace kest::files::detail
