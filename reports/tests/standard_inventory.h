// A small inventory the standard reports are tried on.
#pragma once

#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "platform/files/files.h"

namespace kest::reports::testing {

inline void PutRecord(const files::Declaration& d, std::vector<std::pair<const char*, long>> numbers,
                      std::vector<std::pair<const char*, const char*>> texts) {
  files::Clear(d);
  for (const auto& [f, v] : numbers) files::SetInt(d, f, v);
  for (const auto& [f, v] : texts) files::SetString(d, f, v);
  files::Add(d);
}

// Two departments and a room under the first; two computers with parts,
// a monitor, a written-off printer; programs whose names hold a quote, a
// semicolon, a comma and Cyrillic; one installation removed.
inline void MakeStandardInventory() {
  PutRecord(core::TR, {{"TR:TREELEVEL", 1}, {"TR:TELEPHONE", 2211}},
      {{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:CAB", "101"}, {"TR:FMAN", "Иванова А. П."}});
  PutRecord(core::TR, {{"TR:TREELEVEL", 2}}, {{"TR:ID", "00100010"}, {"TR:NAME", "Касса"}, {"TR:CAB", "102"}});
  PutRecord(core::TR, {{"TR:TREELEVEL", 1}}, {{"TR:ID", "0011"}, {"TR:NAME", "Склад"}, {"TR:FMAN", "Петров"}});
  PutRecord(core::TYP, {{"TYP:SOFTREQUIRED", 1}}, {{"TYP:ID", "10"}, {"TYP:NAME", "Компьютер"}});
  PutRecord(core::TYP, {}, {{"TYP:ID", "11"}, {"TYP:NAME", "Монитор"}});
  PutRecord(core::TYP, {}, {{"TYP:ID", "12"}, {"TYP:NAME", "Диск"}});
  PutRecord(core::TYP, {}, {{"TYP:ID", "13"}, {"TYP:NAME", "Принтер"}});
  PutRecord(core::VND, {{"VND:ID", 10}}, {{"VND:NAME", "Acme"}});
  auto item = [](long hid, const char* id, const char* tree, long level, const char* type, const char* name,
                 const char* sno, long off = 0) {
    PutRecord(core::HRD, {{"HRD:HID", hid}, {"HRD:TREELEVEL", level}, {"HRD:VEND:ID", 10}, {"HRD:ARC", off}},
        {{"HRD:ID", id},
         {"HRD:TREE:ID", tree},
         {"HRD:TYPE:ID", type},
         {"HRD:NAME", name},
         {"HRD:SNO", sno},
         {"HRD:REM", "с пометкой"}});
  };
  item(1, "0010", "0010", 1, "10", "PC-BUH", "SN-A1");
  item(2, "00100010", "0010", 2, "12", "Диск 500 ГБ", "SN-D1");
  item(3, "00100011", "0010", 2, "11", "Монитор 24", "SN-M1");
  item(4, "0011", "0011", 1, "10", "PC-SKLAD", "SN-B2");
  item(5, "0012", "0011", 1, "11", "Монитор 19", "SN-M2");
  item(6, "0013", "0011", 1, "13", "Принтер старый", "SN-P9", 80000);
  PutRecord(core::SSFT, {{"SSFT:ID", 10}}, {{"SSFT:NAME", "Офис \"Про\"; 2024, рус"}});
  PutRecord(core::SSFT, {{"SSFT:ID", 11}}, {{"SSFT:NAME", "Браузер"}});
  PutRecord(core::SSFT, {{"SSFT:ID", 12}}, {{"SSFT:NAME", "Архиватор"}});
  auto installed = [](long id, long hard, long soft, long out = 0) {
    PutRecord(core::SFT, {{"SFT:ID", id}, {"SFT:HARD:ID", hard}, {"SFT:SSOFT:ID", soft}, {"SFT:DATE_IN", 79000},
                    {"SFT:DATE_OUT", out}},
        {});
  };
  installed(1, 1, 10);
  installed(2, 1, 11);
  installed(3, 4, 10);
  installed(4, 4, 11, 79500);  // removed
  installed(5, 4, 12);
  installed(6, 4, 12);  // the same program twice on one computer: one licence
}

}  // namespace kest::reports::testing
