// Declarations of data files, written as plain data.
//
// A data file is declared once (label, name in messages, path variable,
// attributes, owner password, fields, BLOBs and keys) and the driver
// (files.h) works from that description alone. Declarations are aggregates
// meant to be written with designated initialisers, for example:
//
//   inline std::string DataFileName_VEND = "vend.tps";
//   const kest::files::Declaration VND{
//       .label = "VND", .message_name = "Vend",
//       .path = &DataFileName_VEND,
//       .attributes = kOwner | kEncrypt | kCreate | kThread,
//       .owner = &DataOwner,
//       .fields = {{.name = "VND:ID", .type = FieldType::Long},
//                  {.name = "VND:NAME", .type = FieldType::String, .size = 40},
//                  {.name = "VND:ICON", .type = FieldType::Long}},
//       .blobs = {{.name = "VND:BLOB:ICON"}},
//       .keys = {{.name = "VND:BY_ID", .flags = kPrimary | kOpt | kNoCase,
//                 .components = {"VND:ID"}},
//                {.name = "VND:BY_NAME", .flags = kOpt | kNoCase,
//                 .components = {"VND:NAME"}},
//                {.name = "VND:BY_RUN", .flags = kDup | kOpt | kNoCase | kIndex}}};
//
// Names carry the label as prefix ("VND:NAME"); what follows the label and
// its colon is the stored name, so a second declaration of the same file
// ("AVND:NAME") reaches the same columns. A declaration must outlive every
// use of it by the driver (declare them as globals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kest::files {

// File attributes (Declaration::attributes).
inline constexpr unsigned kOwner = 0x01;    // protected by an owner password
inline constexpr unsigned kEncrypt = 0x02;  // pages enciphered at rest under *owner (cipher.h)
inline constexpr unsigned kCreate = 0x04;   // the file may be created when missing
inline constexpr unsigned kReclaim = 0x08;  // record numbers of deleted records may be reused
inline constexpr unsigned kThread = 0x10;   // buffer, position and open state per thread
inline constexpr unsigned kOem = 0x20;      // accepted; texts are stored as text, not code pages

enum class FieldType : std::uint8_t {
  Byte,     // 1 byte, 0..255
  Short,    // 2 bytes, signed
  UShort,   // 2 bytes, unsigned
  Long,     // 4 bytes, signed
  Decimal,  // packed decimal of `size` bytes with `places` implied decimals
  String,   // `size` characters, blank padded
};

struct FieldDecl {
  const char* name = "";         // full name with label: "HRD:NAME"
  FieldType type = FieldType::Long;
  std::uint16_t size = 0;        // String: characters; Decimal: bytes
  std::uint8_t places = 0;       // Decimal only
  std::uint16_t dim = 0;         // 0: a single value; k: DIM(k) of the element type
};

struct BlobDecl {
  const char* name = "";  // "VND:BLOB:ICON"
};

// Key attributes (KeyDecl::flags).
inline constexpr unsigned kPrimary = 0x01;
inline constexpr unsigned kDup = 0x02;     // without it the key is unique (error 40)
inline constexpr unsigned kOpt = 0x04;     // records with all components blank or zero are left out
inline constexpr unsigned kNoCase = 0x08;  // accepted; every key of the driver ignores case
inline constexpr unsigned kIndex = 0x10;   // dynamic index: declared, never built

struct KeyDecl {
  const char* name = "";                 // "HRD:BY_ID"
  unsigned flags = 0;
  std::vector<const char*> components{};  // field names in order, each ascending
};

struct Declaration {
  const char* label = "";          // "HRD"
  const char* message_name = "";   // "Hard"; "" for none
  std::string* path = nullptr;     // process-wide path variable, read at each open
  unsigned attributes = 0;
  const std::string* owner = nullptr;  // owner password variable for kOwner files
  std::vector<FieldDecl> fields{};
  std::vector<BlobDecl> blobs{};
  std::vector<KeyDecl> keys{};
};

// Bytes of one field in the record layout (DIM included).
std::size_t FieldBytes(const FieldDecl& field);
// Sum of the field widths: the record size of the declaration.
std::size_t RecordSize(const Declaration& decl);

}  // namespace kest::files
