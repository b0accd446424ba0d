// A small inventory the standard reports are tried on.
#pragma once

#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/journals.h"
#include "platform/files/files.h"
#include "reports/tests/kinds_fixture.h"

namespace kest::reports::testing {

inline void PutRecord(const files::Declaration& d, const std::vector<std::pair<const char*, long>>& numbers,
                      const std::vector<std::pair<const char*, const char*>>& texts) {
  AddRecord(d, numbers, texts);
}

// Two departments and a room under the first, one with a telephone; two
// computers with parts (one without a name, by its computer name alone),
// a monitor, a written-off printer; programs whose names hold a quote, a
// semicolon, a comma and Cyrillic; one installation removed. Asset records
// for two items in use in the first department, one in the second and the
// written-off printer, with their responsible persons, and a warranty that
// ended for another item; rows of both
// journals over two days.
inline void MakeStandardInventory() {
  PutRecord(core::TR, {{"TR:TREELEVEL", 1}, {"TR:TELEPHONE", 2305512}},
      {{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:CAB", "101"}, {"TR:FMAN", "Иванова А. П."}});
  PutRecord(core::TR, {{"TR:TREELEVEL", 2}}, {{"TR:ID", "00100010"}, {"TR:NAME", "Касса"}, {"TR:CAB", "102"}});
  PutRecord(core::TR, {{"TR:TREELEVEL", 1}}, {{"TR:ID", "0011"}, {"TR:NAME", "Склад"}, {"TR:FMAN", "Петров"}});
  PutRecord(core::TYP, {{"TYP:SOFTREQUIRED", 1}}, {{"TYP:ID", "10"}, {"TYP:NAME", "Компьютер"}});
  PutRecord(core::TYP, {}, {{"TYP:ID", "11"}, {"TYP:NAME", "Монитор"}});
  PutRecord(core::TYP, {}, {{"TYP:ID", "12"}, {"TYP:NAME", "Диск"}});
  PutRecord(core::TYP, {}, {{"TYP:ID", "13"}, {"TYP:NAME", "Принтер"}});
  PutRecord(core::VND, {{"VND:ID", 10}}, {{"VND:NAME", "Acme"}});
  auto item = [](long hid, const char* id, const char* tree, long level, const char* type, const char* name,
                 const char* sno, long off = 0, const char* computer = "") {
    PutRecord(core::HRD, {{"HRD:HID", hid}, {"HRD:TREELEVEL", level}, {"HRD:VEND:ID", 10}, {"HRD:ARC", off}},
        {{"HRD:ID", id},
         {"HRD:TREE:ID", tree},
         {"HRD:TYPE:ID", type},
         {"HRD:NAME", name},
         {"HRD:SNO", sno},
         {"HRD:REM", "с пометкой"},
         {"HRD:COMPUTERNAME", computer}});
  };
  item(1, "0010", "0010", 1, "10", "PC-BUH", "SN-A1");
  item(2, "00100010", "0010", 2, "12", "Диск 500 ГБ", "SN-D1");
  item(3, "00100011", "0010", 2, "11", "Монитор 24", "SN-M1");
  item(4, "0011", "0011", 1, "10", "", "SN-B2", 0, "PC-SKLAD");  // as an import makes it: no name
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

  PutRecord(core::USR_, {{"USR_:ID", 7}}, {{"USR_:FAMILY", "Сидоров В. В."}});
  PutRecord(core::USR_, {{"USR_:ID", 8}}, {{"USR_:FAMILY", "Орлова Е."}});
  auto asset = [](long hid, const char* number, long purchased, long cents, long warranty, long person) {
    files::Clear(core::AST);
    files::SetInt(core::AST, "AST:HID", hid);
    files::SetString(core::AST, "AST:INVNO", number);
    files::SetInt(core::AST, "AST:PURCHASED", purchased);
    files::SetString(core::AST, "AST:PRICE", std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) +
                                                 std::to_string(cents % 10));
    files::SetInt(core::AST, "AST:WARRANTY", warranty);
    files::SetInt(core::AST, "AST:USR:ID", person);
    files::Add(core::AST);
    ASSERT_EQ(files::ErrorCode(), 0);
  };
  asset(1, "ИН-0001", 79000, 5432150, 80500, 7);  // 54 321.50
  asset(3, "ИН-0002", 79010, 1250000, 79200, 7);  // 12 500.00, warranty ended long ago
  asset(4, "ИН-0003", 79020, 4800099, 80400, 8);  // 48 000.99
  asset(6, "ИН-0004", 78000, 990000, 0, 8);       // written off: in no report of the assets
  asset(5, "", 0, 0, 70000, 0);                    // a warranty alone, ended: no asset of the register

  auto moved = [](long id, long date, long operation, const char* what, const char* from, const char* to) {
    PutRecord(core::BHR, {{"BHR:ID", id}, {"BHR:DATE", date}, {"BHR:TIME", 3600001}, {"BHR:OPERATION", operation}},
              {{"BHR:HARD:NAME", what}, {"BHR:OLD:TREE:NAME", from}, {"BHR:NEW:TREE:NAME", to}, {"BHR:USER", "admin"}});
  };
  auto operation = [](long id, long date, long op, const char* computer, const char* program) {
    PutRecord(core::BSF, {{"BSF:ID", id}, {"BSF:DATE", date}, {"BSF:TIME", 4320001}, {"BSF:OPERATION", op}},
              {{"BSF:HARD:NAME", computer}, {"BSF:TREE:NAME", "Склад"}, {"BSF:SSOFT:NAME", program},
               {"BSF:USER", "admin"}});
  };
  for (const files::Declaration* journal : {&core::BHR, &core::BSF}) {
    files::Create(*journal);
    files::Open(*journal, files::kShared);
  }
  moved(1, 80000, core::hard_operation::Paste, "Монитор 19", "Бухгалтерия", "Склад");
  moved(2, 80000, core::hard_operation::Form, "PC-SKLAD", "", "Склад");
  moved(3, 80001, core::hard_operation::Delete, "Сканер", "Касса", "");
  operation(1, 80000, core::soft_operation::Install, "PC-SKLAD", "Архиватор");
  operation(2, 80001, core::soft_operation::Remove, "PC-SKLAD", "Браузер");
  for (const files::Declaration* journal : {&core::BHR, &core::BSF}) files::Close(*journal);
}

}  // namespace kest::reports::testing
