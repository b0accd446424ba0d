// The archive's file compressor: LZSS over a 4096-byte ring searched
// through binary trees, matches of 3 to 18 bytes, announced by flag bytes.
// The output is the bare code stream (no header, no trailer), so any
// decoder of the same ring size, blank fill and start position reads it.
#pragma once

#include <cstdint>
#include <string>

namespace kest::reports {

// Packs `source` into `target` (created or emptied first). 0 when the
// target was written; -1 when a file could not be opened or created, or a
// read or write failed. The output depends on the input alone.
int32_t CompressFile(const std::string& source, const std::string& target);

// Size of the file in bytes, -1 when it cannot be opened for reading.
int32_t FileSizeOf(const std::string& path);

}  // namespace kest::reports
