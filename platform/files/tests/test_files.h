// Small declarations and helpers shared by the driver's tests and its peer
// process (the second station of the two-process tests).
#pragma once

#include <deque>
#include <string>

#include "platform/files/declaration.h"
#include "platform/files/files.h"

namespace kest::files::testing {

// The declarations below take the addresses of these strings, not copies, so they can be built
// during static initialisation while the paths are still empty. SetPaths fills the strings in
// later, and each declaration then sees the new value through its pointer.
inline std::string PeoplePath;   // path variable of PPL and APPL
inline std::string OrdersPath;   // path variable of ORD
inline std::string CounterPath;  // path variable of CNT (not per thread)
// PPL, APPL and OWN all point at this one string, so assigning to it changes the password for all
// three at once.
inline std::string Owner = "secret";

// Names must outlive the declarations: keep them here.
inline const char* Keep(std::string s) {
  // A deque leaves its elements in place when it grows at the end. In a vector, growth would move
  // the strings, and pointers to short texts stored inside the string objects would dangle.
  // Nothing is ever removed, and no lock guards the list.
  static std::deque<std::string> names;
  names.push_back(std::move(s));
  return names.back().c_str();
}

// The label becomes the prefix of each field, blob and key name: "APPL" gives "APPL:ID" and
// "APPL:BY_ID".
inline Declaration People(const char* label, const char* message) {
  std::string l = label;
  // Each call keeps a new copy, so the "ID" of the field and the "ID" of the key component are
  // equal texts at different addresses; they can be matched by text only.
  auto n = [&](const char* field) { return Keep(l + ":" + field); };
  return Declaration{
      .label = label,
      .message_name = message,
      .path = &PeoplePath,
      .attributes = kOwner | kEncrypt | kCreate | kThread,
      .owner = &Owner,
      .fields = {{.name = n("ID"), .type = FieldType::Long},
                 {.name = n("NAME"), .type = FieldType::String, .size = 20},
                 {.name = n("CITY"), .type = FieldType::String, .size = 10},
                 {.name = n("AGE"), .type = FieldType::Byte},
                 {.name = n("PHONE"), .type = FieldType::Decimal, .size = 6},
                 {.name = n("RATE"), .type = FieldType::Decimal, .size = 4, .places = 2},
                 {.name = n("LEVEL"), .type = FieldType::Short},
                 {.name = n("FLAGS"), .type = FieldType::Byte, .dim = 4}},
      .blobs = {{.name = n("PHOTO")}},
      .keys = {{.name = n("BY_ID"), .flags = kPrimary | kOpt | kNoCase, .components = {n("ID")}},
               {.name = n("BY_NAME"), .flags = kDup | kOpt | kNoCase, .components = {n("NAME")}},
               {.name = n("BY_CITY"), .flags = kOpt | kNoCase, .components = {n("CITY")}},
               {.name = n("BY_AGE"), .flags = kDup | kNoCase, .components = {n("AGE"), n("NAME")}},
               {.name = n("BY_RUN"), .flags = kDup | kOpt | kNoCase | kIndex}}};
}

inline const Declaration PPL = People("PPL", "People");
// Shares PeoplePath with PPL, so a test can hold two records of the same file at once, each under
// its own field names.
inline const Declaration APPL = People("APPL", "APeople");

// ORD:WHO holds a person's ID. Its key carries kDup because one person may have several orders, as
// orders 10 and 12 of person 1 in the view tests.
inline const Declaration ORD{
    .label = "ORD",
    .message_name = "Orders",
    .path = &OrdersPath,
    .attributes = kCreate | kThread,
    .fields = {{.name = "ORD:ID", .type = FieldType::Long},
               {.name = "ORD:WHO", .type = FieldType::Long},
               {.name = "ORD:TEXT", .type = FieldType::String, .size = 40}},
    .keys = {{.name = "ORD:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"ORD:ID"}},
             {.name = "ORD:BY_WHO", .flags = kDup | kOpt | kNoCase, .components = {"ORD:WHO"}}}};

inline const Declaration CNT{
    .label = "CNT",
    .path = &CounterPath,
    .attributes = kCreate,
    .fields = {{.name = "CNT:NAME", .type = FieldType::String, .size = 20},
               {.name = "CNT:VALUE", .type = FieldType::Long}},
    .keys = {{.name = "CNT:BY_NAME", .flags = kOpt | kNoCase, .components = {"CNT:NAME"}}}};

// A second owner file, and a file of parameters that keeps the owner
// password: what a change of the password writes together.
inline std::string OwnedPath;
inline std::string ParamsPath;
// Has kOwner without the kEncrypt that People adds.
inline const Declaration OWN{
    .label = "OWN",
    .path = &OwnedPath,
    .attributes = kOwner | kCreate | kThread,
    .owner = &Owner,
    .fields = {{.name = "OWN:ID", .type = FieldType::Long}},
    .keys = {{.name = "OWN:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"OWN:ID"}}}};
inline const Declaration PRM{
    .label = "PRM",
    .path = &ParamsPath,
    .attributes = kCreate | kThread,
    .fields = {{.name = "PRM:ID", .type = FieldType::Long},
               {.name = "PRM:VALUE", .type = FieldType::String, .size = 40}},
    .keys = {{.name = "PRM:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"PRM:ID"}}}};

// Takes the directory without a trailing slash. These strings are separate in each process, so two
// processes meet on the same files only if both pass the same directory.
inline void SetPaths(const std::string& dir) {
  PeoplePath = dir + "/people.tps";
  OrdersPath = dir + "/orders.tps";
  CounterPath = dir + "/counter.tps";
  OwnedPath = dir + "/owned.tps";
  ParamsPath = dir + "/params.tps";
}

}  // namespace kest::files::testing
