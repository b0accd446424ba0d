/*
 * Works out a record's width in bytes from its declared fields; BLOBs and keys add nothing to it.
 */
#include "platform/files/declaration.h"

namespace kest::files {

std::size_t FieldBytes(const FieldDecl& field) {
  std::size_t element = 0;
  switch (field.type) {
    case FieldType::Byte: element = 1; break;
    case FieldType::Short:
    case FieldType::UShort: element = 2; break;
    case FieldType::Long: element = 4; break;
    case FieldType::Decimal:
    case FieldType::String: element = field.size; break;
  }
  // A Short with dim 3 takes 2 * 3 = 6 bytes; with dim 0 it is a single value of 2.
  return field.dim > 0 ? element * field.dim : element;
}

std::size_t RecordSize(const Declaration& decl) {
  std::size_t total = 0;
  for (const FieldDecl& f : decl.fields) total += FieldBytes(f);
  return total;
}

}  // namespace kest::files
