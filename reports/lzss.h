// The archive's page decoder: reads the code stream CompressFile writes
// (a 4096-byte ring filled with blanks, the first byte at 4078, matches of
// 3 to 18 bytes announced by flag bytes) back into the bytes it packed.
#pragma once

#include <string>
#include <string_view>

namespace kest::reports {

// Decodes `code` into `out`. False when the stream ends inside a match
// reference (a cut or damaged stream); `out` then holds what was decoded
// before it. A flag byte at the very end with nothing after it is padding
// and no error.
bool DecodeLzss(std::string_view code, std::string& out);

// Decodes the file `source` into `target` (created or emptied first). 0 on
// success; -1 when a file could not be read or written; -2 when the stream
// is damaged (nothing is left in `target` then).
int DecodeFile(const std::string& source, const std::string& target);

}  // namespace kest::reports
