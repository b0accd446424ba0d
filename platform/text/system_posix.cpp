/*
 * Reads the environment and wipes memory through the C library; explicit_bzero is a call the
 * compiler does not drop.
 */
#include <cstdlib>
#include <cstring>

#include "platform/text/system.h"

namespace kest::text {

std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void Wipe(void* data, std::size_t size) { ::explicit_bzero(data, size); }

}  // namespace kest::text
