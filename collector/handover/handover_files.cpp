/*
 * Defines the three hand-over files as static declarations and the two functions that make their
 * text fit to show. Each declaration holds pointers to its file name and to the one shared
 * password, so a name or password assigned later reaches it without rebuilding anything. The names
 * and the password start out empty and have to be set before a file is opened. The number in the
 * ID field ties the rows of WS and WH to their W record. Reading goes through HandOverText, which
 * passes each field to HandOverClean.
 */
#include "collector/handover/handover_files.h"

#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::collector {

using files::FieldType;

std::string DataFileName_W;
std::string DataFileName_WS;
std::string DataFileName_WH;
std::string HandOverOwner;

// W:BY_ID and W:BY_COMPUTER have no kDup, so two runs cannot share an identifier; one computer may
// still have many runs, because W:ID is the second component of its key. W:BY_DATE needs kDup,
// since two workstations can start a run at the same date and time.
const files::Declaration W{
    .label = "W",
    .message_name = "",
    .path = &DataFileName_W,
    .attributes = kHandOverAttributes,
    .owner = &HandOverOwner,
    .fields = {{.name = "W:ID", .type = FieldType::Long},
               {.name = "W:COMPUTERNAME", .type = FieldType::String, .size = kComputerNameWidth},
               {.name = "W:OS", .type = FieldType::String, .size = kOsWidth},
               {.name = "W:RETURNCODE", .type = FieldType::Long},
               {.name = "W:DATE", .type = FieldType::Long},
               {.name = "W:TIME", .type = FieldType::Long}},
    .blobs = {},
    .keys = {{.name = "W:BY_ID",
              .flags = files::kPrimary | files::kOpt | files::kNoCase,
              .components = {"W:ID"}},
             {.name = "W:BY_COMPUTER",
              .flags = files::kOpt | files::kNoCase,
              .components = {"W:COMPUTERNAME", "W:ID"}},
             {.name = "W:BY_DATE",
              .flags = files::kDup | files::kOpt | files::kNoCase,
              .components = {"W:DATE", "W:TIME"}}}};

// WS:ID repeats for each program found in a run, hence kDup on WS:BY_ID and no primary key here.
const files::Declaration WS{
    .label = "WS",
    .message_name = "",
    .path = &DataFileName_WS,
    .attributes = kHandOverAttributes,
    .owner = &HandOverOwner,
    .fields = {{.name = "WS:ID", .type = FieldType::Long},
               {.name = "WS:NAME", .type = FieldType::String, .size = kSoftwareTextWidth},
               {.name = "WS:KEY", .type = FieldType::String, .size = kSoftwareTextWidth}},
    .blobs = {},
    .keys = {{.name = "WS:BY_ID",
              .flags = files::kDup | files::kOpt | files::kNoCase,
              .components = {"WS:ID"}},
             {.name = "WS:BY_RUN",
              .flags = files::kDup | files::kOpt | files::kNoCase | files::kIndex,
              .components = {}}}};

const files::Declaration WH{
    .label = "WH",
    .message_name = "",
    .path = &DataFileName_WH,
    .attributes = kHandOverAttributes,
    .owner = &HandOverOwner,
    .fields = {{.name = "WH:ID", .type = FieldType::Long},
               {.name = "WH:KEY", .type = FieldType::String, .size = kDeviceTextWidth},
               {.name = "WH:HARDWAREKEY", .type = FieldType::String, .size = kDeviceTextWidth},
               {.name = "WH:PROBLEM", .type = FieldType::Long},
               {.name = "WH:_CLASS", .type = FieldType::String, .size = kDeviceTextWidth},
               {.name = "WH:DEVICEDESC", .type = FieldType::String, .size = kDeviceTextWidth},
               {.name = "WH:MFG", .type = FieldType::String, .size = kDeviceTextWidth},
               {.name = "WH:DRIVER", .type = FieldType::String, .size = kDeviceTextWidth}},
    .blobs = {},
    .keys = {{.name = "WH:BY_ID",
              .flags = files::kDup | files::kOpt | files::kNoCase,
              .components = {"WH:ID"}},
             {.name = "WH:BY_RUN",
              .flags = files::kDup | files::kOpt | files::kNoCase | files::kIndex,
              .components = {}}}};

// Replaces byte for byte, so the length stays the same and field widths still hold. An empty text
// comes back empty.
std::string HandOverClean(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, a byte such as E0h is negative and would pass as less than 20h,
    // turning letters above 7Fh into "?". As unsigned it is 224 and stays.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return out;
}

std::string HandOverText(const files::Declaration& file, std::string_view field) {
  return HandOverClean(text::TrimRight(files::GetString(file, field)));
}

}  // namespace kest::collector
