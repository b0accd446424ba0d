// Picture records: the choices of the picture wizard, how a picture text is
// read into them (ParsePicture), written from them (BuildPicture) and shown
// as a sample mask (PictureSample, FormulaFrameSample).
//
// The record's fields keep the names and codes under which the wizard
// stores them; every field is a BYTE unless it says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kest::datetime {

using BYTE = std::uint8_t;

// TYPE
enum : BYTE {
  kPictureNone = 1,
  kPictureNumeric = 2,
  kPictureScientific = 3,
  kPictureDate = 4,
  kPictureTime = 5,
  kPicturePattern = 6,
  kPictureString = 7,
};

struct PictureRecord {
  BYTE TYPE = kPictureNone;

  struct Numeric {
    BYTE SIZE = 14;              // total width, 1-255
    BYTE DECIMALDIGITS = 2;      // 0-255
    BYTE CURRENCY = 1;           // 1 none, 2 leading, 3 trailing
    std::string SYMBOL = "$";    // STRING(11)
    BYTE NEGATIVESIGN = 1;       // 1 leading "-", 2 trailing "-", 3 brackets, 4 none
    BYTE DECIMALSEPARATOR = 1;   // 1 period, 2 comma
    BYTE GROUPING = 1;           // 1 comma, 2 period, 3 hyphen, 4 space
    BYTE LEADINGCHARACTER = 1;   // 1 clip (no fill), 2 zeros, 3 spaces, 4 asterisks
    BYTE BLANKWHENZERO = 0;
    friend bool operator==(const Numeric&, const Numeric&) = default;
  } NUMERIC;

  struct Scientific {
    BYTE NUMBEROFCHARACTERS = 12;  // total width, 7-255
    BYTE LEADINGDIGITS = 1;        // 0 to width - 7
    BYTE SEPARATOR = 1;            // grouping: 1 comma, 2 period, 3 space
    BYTE DECIMALSEPARATOR = 1;     // 1 period, 2 comma
    BYTE BLANKWHENZERO = 0;
    friend bool operator==(const Scientific&, const Scientific&) = default;
  } SCIENTIFIC;

  struct Date {
    BYTE FORMAT = 17;           // 1-18
    BYTE SEPARATOR = 1;         // 1 "/", 2 ".", 3 "-", 4 blank, 5 ","
    BYTE LEADINGCHARACTER = 2;  // 1 zero, 2 blank
    BYTE BLANKWHENZERO = 0;
    friend bool operator==(const Date&, const Date&) = default;
  } DATE;

  struct Time {
    BYTE FORMAT = 1;            // 1-8
    BYTE SEPARATOR = 1;         // 1 ":", 2 ".", 3 "-", 4 blank, 5 ","
    BYTE LEADINGCHARACTER = 1;  // 1 zero, 2 blank
    BYTE BLANKWHENZERO = 0;
    friend bool operator==(const Time&, const Time&) = default;
  } TIME;

  struct Pattern {
    std::string PICTURE;        // STRING(128)
    BYTE BLANKWHENZERO = 0;
    friend bool operator==(const Pattern&, const Pattern&) = default;
  } PATTERN;

  struct String {
    BYTE LENGTH = 20;  // 1-255
    friend bool operator==(const String&, const String&) = default;
  } STRING;

  friend bool operator==(const PictureRecord&, const PictureRecord&) = default;
};

inline constexpr std::size_t kSymbolWidth = 11;
inline constexpr std::size_t kPatternWidth = 128;
inline constexpr std::size_t kSampleWidth = 128;

// Reads picture into record; false when the text is no picture the wizard
// understands. Only the fields the picture names change (and on a failure
// some of them may have changed already); the rest keep their values.
bool ParsePicture(std::string_view picture, PictureRecord& record);

// The wizard's own limits on a record it has read: a scientific width
// below 7 becomes 10, and leading digits drop so that the width leaves 7
// positions for sign, separator and exponent.
void FitWizardLimits(PictureRecord& record);

// The picture text of the record.
std::string BuildPicture(const PictureRecord& record);

// A mask of how a value looks in the picture: "#" a digit, "<" a digit
// that may show as a blank, "$" a character of a string.
std::string PictureSample(const PictureRecord& record);

// The sample of picture read into a default record, or "" when the picture
// is no picture.
std::string FormulaFrameSample(std::string_view picture);

}  // namespace kest::datetime
