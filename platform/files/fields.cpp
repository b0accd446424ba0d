// The record buffer: fields by name, BLOBs, and Clear.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/files/driver.h"
#include "platform/text/text.h"

namespace kest::files {
namespace detail {

namespace {

// Integers keep their low bits, so 300 in a Byte becomes 44. A Decimal of size bytes keeps size *
// 2 - 1 digits: 5 bytes hold 9, and 1234567890 becomes 234567890, the sign staying as it was.
// Digits are held to 1..18 because 10^18 still fits in 64 bits.
std::int64_t Wrap(const Slot& s, std::int64_t v) {
  switch (s.type) {
    case FieldType::Byte: return static_cast<std::uint8_t>(v);
    case FieldType::Short: return static_cast<std::int16_t>(v);
    case FieldType::UShort: return static_cast<std::uint16_t>(v);
    case FieldType::Long: return static_cast<std::int32_t>(v);
    case FieldType::Decimal: {
      int digits = std::min(18, std::max(1, s.size * 2 - 1));
      std::int64_t limit = 1;
      for (int i = 0; i < digits; ++i) limit *= 10;
      return v % limit;
    }
    case FieldType::String: return 0;
  }
  return v;
}
// Cuts UTF-8 text to s.size characters, not bytes, and drops trailing blanks. The loop moves pos
// past the characters kept; the first one without a Windows-1251 byte ends it and sends the whole
// value down the slower path. Characters beyond the field's length are not examined, as they are
// cut off anyway.
std::string FitString(const Slot& s, std::string_view v) {
  // Most values hold only characters of Windows-1251 as far as the field
  // keeps them: those are clipped and trimmed in one pass, one copy.
  std::size_t pos = 0;
  bool fits = true;
  for (std::size_t n = 0; fits && n < static_cast<std::size_t>(s.size) && pos < v.size(); ++n) {
    const auto b = static_cast<unsigned char>(v[pos]);
    if (b < 0x80) {
      ++pos;
      continue;
    }
    // А..я, two bytes each, are Windows-1251's without a look at its table
    if ((b == 0xD0 || b == 0xD1) && pos + 1 < v.size()) {
      // Joins the low five bits of the lead byte with the six of the next: D0 90 gives 0x410,
      // which is А. Letters outside А..я, such as Ё (0x401), go on to the table lookup below.
      const char32_t c = static_cast<char32_t>(b & 0x1F) << 6 | (static_cast<unsigned char>(v[pos + 1]) & 0x3F);
      if ((static_cast<unsigned char>(v[pos + 1]) & 0xC0) == 0x80 && c >= 0x0410 && c <= 0x044F) {
        pos += 2;
        continue;
      }
    }
    fits = text::Cp1251Byte(text::DecodeAt(v, pos)) >= 0;
  }
  if (fits) return std::string(text::TrimRight(v.substr(0, pos)));
  // Fitting comes before clipping, so the length limit applies to the text as converted.
  return std::string(text::TrimRight(text::Clip(text::FitCp1251(v), static_cast<std::size_t>(s.size))));
}
// Gives 10 to the power of places: 2 gives 100, and 0 gives 1.
double Scale(int places) {
  double f = 1;
  for (int i = 0; i < places; ++i) f *= 10;
  return f;
}
std::int64_t Highest(const Slot& s) {
  switch (s.type) {
    case FieldType::Byte: return 255;
    case FieldType::Short: return 32767;
    case FieldType::UShort: return 65535;
    case FieldType::Long: return INT32_MAX;
    case FieldType::Decimal: return Wrap(s, INT64_MAX / 10 * 10 - 1);
    case FieldType::String: return 0;
  }
  return 0;
}
std::int64_t Lowest(const Slot& s) {
  switch (s.type) {
    case FieldType::Byte:
    case FieldType::UShort: return 0;
    case FieldType::Short: return -32768;
    case FieldType::Long: return INT32_MIN;
    case FieldType::Decimal: return -Highest(s);
    case FieldType::String: return 0;
  }
  return 0;
}

std::string* BlobOf(const Declaration& d, std::string_view name, bool setting = false) {
  // An undescribed name records an error and returns null. Otherwise the pointer leads into the
  // instance's own buffer, so the caller writes in place; with setting, the change is noted before
  // that write.
  Instance& in = Inst(d);
  auto it = NameEntry(in.c->blob_by_name, name);
  if (it == in.c->blob_by_name.end()) {
    Fail(kDriverError, "BLOB не описан: " + std::string(name));
    return nullptr;
  }
  if (setting) NoteBlobSet(in, static_cast<std::size_t>(it->second));
  return &in.blobs[static_cast<std::size_t>(it->second)];
}

Cell* CellOf(FieldRef f, int index, const Slot** slot, bool setting = false) {
  // Unlike BlobOf, a bad reference or index returns null without recording an error, and *slot is
  // then left as it was.
  if (!f.valid()) return nullptr;
  Instance& in = Inst(*f.file);
  const FieldDecl& fd = f.file->fields[static_cast<std::size_t>(f.field)];
  // An undimensioned field counts as one element, so 1 is its sole valid index.
  int n = fd.dim > 0 ? fd.dim : 1;
  if (index < 1 || index > n) return nullptr;
  // Elements of a dimensioned field sit in consecutive slots and index starts at 1: with a first
  // slot of 4, element 3 is slot 6.
  std::size_t s = static_cast<std::size_t>(in.c->first_slot[static_cast<std::size_t>(f.field)] + index - 1);
  *slot = &in.c->slots[s];
  // Must come before the caller writes to the cell, because NoteFieldSet saves the value it still
  // holds.
  if (setting) NoteFieldSet(in, s);
  return &in.buf[s];
}

// Whether the buffer tells what it changed of the current record.
bool ChangesKnown(const Instance& in) {
  // The notes count while they belong to the very record and revision now current; row 0 means
  // nothing is being tracked.
  return in.changes.row != 0 && in.changes.row == in.cur && in.changes.rev == in.cur_rev;
}

// Allocates the marks on the first noted change. When the sizes already match, existing marks and
// saved values stay.
void SizeChanges(Instance& in) {
  Instance::Changes& ch = in.changes;
  if (ch.slots.size() != in.buf.size()) {
    ch.slots.assign(in.buf.size(), 0);
    ch.before.resize(in.buf.size());
  }
  if (ch.blobs.size() != in.blobs.size()) ch.blobs.assign(in.blobs.size(), 0);
}

}  // namespace

// Call it before the slot is overwritten. The first call saves the original value; later calls for
// the same slot return early, since saving again would replace the original with an intermediate
// one.
void NoteFieldSet(Instance& in, std::size_t slot) {
  if (!ChangesKnown(in)) return;
  SizeChanges(in);
  Instance::Changes& ch = in.changes;
  if (ch.slots[slot] != 0) return;
  ch.before[slot] = in.buf[slot];
  ch.slots[slot] = 1;
  ch.any = true;
}

// Unlike a field, a BLOB is marked without keeping its old contents, so setting it to an equal
// value still counts as a change.
void NoteBlobSet(Instance& in, std::size_t blob) {
  if (!ChangesKnown(in)) return;
  SizeChanges(in);
  in.changes.blobs[blob] = 1;
  in.changes.any = true;
}

// Returns one character per column, slots first and then BLOBs: with three slots and one BLOB, a
// change to the second slot gives "0100". An empty result means the changes are not known, which
// differs from all zeros, meaning nothing changed.
std::string ChangedColumns(const Instance& in) {
  if (!ChangesKnown(in)) return {};
  const Instance::Changes& ch = in.changes;
  std::string columns(in.buf.size() + in.blobs.size(), '0');
  if (!ch.any) return columns;
  for (std::size_t i = 0; i < ch.slots.size(); ++i) {
    // A marked slot is compared with its saved value, so a field set and then set back counts as
    // unchanged.
    if (ch.slots[i] != 0 && (in.buf[i].i != ch.before[i].i || in.buf[i].s != ch.before[i].s)) columns[i] = '1';
  }
  for (std::size_t b = 0; b < ch.blobs.size(); ++b) {
    if (ch.blobs[b] != 0) columns[in.buf.size() + b] = '1';
  }
  return columns;
}

// A value as a text field of slot s stores it: fitted to Windows-1251 and
// clipped to the field's characters, numbers written out.
std::string TextAsStored(const Slot& s, const Value& v) {
  if (const auto* str = std::get_if<std::string>(&v)) return FitString(s, *str);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return FitString(s, std::to_string(*i));
  // Fifteen significant digits hide binary rounding noise, so 0.1 is written as "0.1" rather than
  // a long tail.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v));
  return FitString(s, buf);
}

// A value as a number field of slot s stores it: integers wrapped to the
// field's width, reals cut to whole numbers, decimals rounded to their
// places, texts read as numbers.
std::int64_t NumberAsStored(const Slot& s, const Value& v) {
  // A decimal is held as a whole number of its smallest unit: with two places, 12.34 is kept as
  // 1234.
  double scale = s.type == FieldType::Decimal ? Scale(s.places) : 1.0;
  std::int64_t raw = 0;
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    // An unscaled integer skips the trip through double, which would lose exactness above 2^53.
    raw = scale == 1.0 ? *i : static_cast<std::int64_t>(std::llround(static_cast<double>(*i) * scale));
  } else if (const auto* dbl = std::get_if<double>(&v)) {
    // Integer fields take the whole part, as an assignment does.
    raw = s.type == FieldType::Decimal ? static_cast<std::int64_t>(std::llround(*dbl * scale))
                                        : static_cast<std::int64_t>(*dbl);
  } else {
    const std::string& str = std::get<std::string>(v);
    char* end = nullptr;
    // strtod reads the leading number and yields 0 when there is none, so text that is not numeric
    // is stored as 0 without an error. "12.9" becomes 12 in an integer field.
    double parsed = std::strtod(str.c_str(), &end);
    raw = s.type == FieldType::Decimal ? static_cast<std::int64_t>(std::llround(parsed * scale))
                                        : static_cast<std::int64_t>(parsed);
  }
  // Wrapping follows scaling, so the limit applies to the stored number: 70000 in a Short becomes
  // 4464.
  return Wrap(s, raw);
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- buffer

void Clear(const Declaration& d, int how) {
  // The sign of how picks the fill: zero blanks the record, positive fills it with high values and
  // negative with low ones. BLOBs are emptied in all three cases.
  Instance& in = Inst(d);
  // The cells below are written directly, without NoteFieldSet, so the tracked changes cannot
  // describe them.
  BufferUnknown(in);
  const Compiled& c = *in.c;
  for (std::size_t i = 0; i < c.slots.size(); ++i) {
    const Slot& s = c.slots[i];
    Cell& cell = in.buf[i];
    cell.s.clear();
    cell.i = 0;
    // The text fill character takes three bytes in UTF-8, so a field of 4 characters gets 12
    // bytes.
    if (how > 0) {
      if (s.type == FieldType::String) {
        // The highest character of the key order among those a field holds.
        for (int n = 0; n < s.size; ++n) cell.s += "\xE2\x84\xA2";
      } else {
        cell.i = Highest(s);
      }
    } else if (how < 0) {
      // A text slot gets 0 here and keeps the string emptied above, which sorts before any other
      // text.
      cell.i = Lowest(s);
    }
  }
  for (std::string& b : in.blobs) b.clear();
}

// ---------------------------------------------------------------- blobs

std::string BlobGet(const Declaration& d, std::string_view blob) {
  // Resetting the outcome first lets a caller tell an empty BLOB from an undescribed one: both
  // return an empty string, but the second leaves an error code.
  Ok();
  std::string* b = BlobOf(d, blob);
  return b != nullptr ? *b : std::string();
}
void BlobSet(const Declaration& d, std::string_view blob, std::string value) {
  Ok();
  // Passing true marks the BLOB as changed, so ChangedColumns will report it.
  if (std::string* b = BlobOf(d, blob, true)) *b = std::move(value);
}
std::size_t BlobSize(const Declaration& d, std::string_view blob) {
  Ok();
  std::string* b = BlobOf(d, blob);
  return b != nullptr ? b->size() : 0;
}
void BlobEmpty(const Declaration& d, std::string_view blob) {
  Ok();
  if (std::string* b = BlobOf(d, blob, true)) b->clear();
}

// ---------------------------------------------------------------- fields

FieldRef FindField(const Declaration& d, std::string_view name) {
  // An unknown name gives an invalid reference and no error; CellOf later turns that into a null
  // cell.
  const Compiled& c = Compile(d);
  auto it = NameEntry(c.field_by_name, name);
  if (it == c.field_by_name.end()) return {};
  return FieldRef{&d, it->second};
}

FieldRef FindField(std::string_view name) {
  // In "CUS:Name", the part before the colon selects the declaration, and the full name, prefix
  // included, is then looked up in it.
  std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {};
  const Declaration* d = FindDeclaration(name.substr(0, colon));
  if (d == nullptr) return {};
  return FindField(*d, name);
}

Value GetValue(FieldRef f, int index) {
  const Slot* s = nullptr;
  Cell* cell = CellOf(f, index, &s);
  // A bad field or index reads as integer 0, even where the field would hold text.
  if (cell == nullptr) return std::int64_t{0};
  if (s->type == FieldType::String) return cell->s;
  // A stored 1234 with two places comes back as the real 12.34; a decimal without places stays an
  // exact integer.
  if (s->type == FieldType::Decimal && s->places > 0) {
    return static_cast<double>(cell->i) / Scale(s->places);
  }
  return cell->i;
}

void SetValue(FieldRef f, const Value& v, int index) {
  const Slot* s = nullptr;
  Cell* cell = CellOf(f, index, &s, true);
  // Writing to an unknown field or a wrong index does nothing and reports nothing.
  if (cell == nullptr) return;
  if (s->type == FieldType::String) {
    cell->s = TextAsStored(*s, v);
    return;
  }
  cell->i = NumberAsStored(*s, v);
}

std::int64_t GetInt(const Declaration& d, std::string_view name, int index) {
  Value v = GetValue(FindField(d, name), index);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  // Drops the fraction instead of rounding: 12.99 gives 12. Text below is read up to its first
  // non-digit, so "12abc" also gives 12.
  if (const auto* dbl = std::get_if<double>(&v)) return static_cast<std::int64_t>(*dbl);
  return std::strtoll(std::get<std::string>(v).c_str(), nullptr, 10);
}
double GetReal(const Declaration& d, std::string_view name, int index) {
  Value v = GetValue(FindField(d, name), index);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* dbl = std::get_if<double>(&v)) return *dbl;
  return std::strtod(std::get<std::string>(v).c_str(), nullptr);
}
std::string GetString(const Declaration& d, std::string_view name, int index) {
  Value v = GetValue(FindField(d, name), index);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  char buf[64];
  // Trailing zeros are not written, so a two-place decimal holding 12.50 reads as "12.5".
  std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v));
  return buf;
}
void SetInt(const Declaration& d, std::string_view name, std::int64_t value, int index) {
  SetValue(FindField(d, name), Value{value}, index);
}
void SetReal(const Declaration& d, std::string_view name, double value, int index) {
  SetValue(FindField(d, name), Value{value}, index);
}
void SetString(const Declaration& d, std::string_view name, std::string_view value, int index) {
  const FieldRef f = FindField(d, name);
  const Slot* s = nullptr;
  // a text field takes the text as it is given, without a copy on the way
  if (f.valid() && f.file->fields[static_cast<std::size_t>(f.field)].type == FieldType::String) {
    // Notes the change and fits the text just as SetValue would for a string.
    if (Cell* cell = CellOf(f, index, &s, true)) cell->s = FitString(*s, value);
    return;
  }
  // A number field goes through SetValue, which parses the text. An invalid reference also ends up
  // here and is ignored there.
  SetValue(f, Value{std::string(value)}, index);
}

}  // namespace kest::files
