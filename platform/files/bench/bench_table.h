// The records the file layer's benchmarks store, on either back end: an
// item with a number, a name, a serial code and a vendor.
#pragma once

#include <string>

#include "platform/files/files.h"

namespace kest::files::bench {

inline std::string BenchPath;
inline const Declaration BEN{
    .label = "BEN",
    .path = &BenchPath,
    .attributes = kCreate | kThread,
    .fields = {{.name = "BEN:ID", .type = FieldType::Long},
               {.name = "BEN:NAME", .type = FieldType::String, .size = 200},
               {.name = "BEN:CODE", .type = FieldType::String, .size = 40},
               {.name = "BEN:VEND", .type = FieldType::Long}},
    .keys = {{.name = "BEN:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"BEN:ID"}},
             {.name = "BEN:BY_NAME", .flags = kDup | kOpt | kNoCase, .components = {"BEN:NAME"}}}};

// The name of item i of rows: the names come in another order than the
// numbers, so a walk by name is not the order of insertion.
inline std::string NameOf(int i, int rows) { return "Item " + std::to_string((i * 7919) % rows) + " Системный блок"; }

}  // namespace kest::files::bench
