/*
 * Builds the text that lists a report kind's files and fields, swaps its numbered display texts
 * for those of the language table, and tells which expression names the kind binds. The text is
 * joined from constant blocks, one per data file, so a file that several kinds use is written
 * once. ProcessedFilesText returns it untranslated, and TranslateLevelString is a second step that
 * the caller applies to the result. The names come from a table of their own, whose spelling and
 * kind flags have to agree with the blocks: a field listed in a block but absent from the table
 * would be shown without being bound.
 */
#include "reports/report_texts.h"

#include <cctype>

#include "core/lang_text.h"
#include "platform/text/text.h"

namespace kest::reports {

namespace {

// The last record of every kind's text. Each of the five fields ends in its own bar, so an empty
// picture shows as two bars in a row. The blocks are joined with nothing between them, and without
// the closing bar the last picture of one block would run into the first display text of the next.
constexpr std::string_view kOthers = "@Others|1|0|------------------------------||";

// The department file and its fields.
constexpr std::string_view kBlockT =
    "Данные по подразделениям(3045)|2|-1|Tree||"
    "Идентификатор(2178)|5|2|TR:ID|@s40|"
    "Наименование отдела(2210)|5|2|TR:Name|@s255|"
    "Служебная для построения дерева(3017)|5|2|TR:TreeLevel|@n-13|"
    "Номер кабинета(1944)|5|2|TR:Cab|@s6|"
    "Телефон отдела(1945)|5|2|TR:Telephone|@p<<<-##-##p|"
    "Начальник или заведующий(1946)|5|2|TR:FMan|@s40|"
    "Дата перевода в архив(1947)|5|2|TR:Arc|@d6|"
    "Существуют операции или компьютеры(3042)|5|2|TR:Is_Op|@n3|"
    "Иконка(3036)|5|2|TR:Icon|@n-14|";

// Equipment items.
constexpr std::string_view kBlockH =
    "Список оборудования(1958)|4|-2|Hard||"
    "Идентификатор(2178)|5|3|HRD:HID|@n-14|"
    "Привязка к комплексу(3016)|5|3|HRD:ID|@s40|"
    "Текущее местоположение(2182)|5|3|HRD:Tree:ID|@s40|"
    "Наименование оборудования(3000)|5|3|HRD:Name|@s200|"
    "Служебная для построения дерева(3017)|5|3|HRD:TreeLevel|@n-13|"
    "Тип оборудования(2180)|5|3|HRD:Type:ID|@s40|"
    "Идентификатор производителя(3019)|5|3|HRD:Vend:ID|@n13|"
    "Закрепленное лицо(2171)|5|3|HRD:FMan|@s40|"
    "Серийный номер(2173)|5|3|HRD:SNO|@s20|"
    "Дата списания(2175)|5|3|HRD:Arc|@d6|"
    "Примечание(2177)|5|3|HRD:Rem|@s255|"
    "Сетевое имя компьютера(1978)|5|3|HRD:ComputerName|@s40|";

// Vendors.
constexpr std::string_view kBlockV =
    "Справочник производителей(1969)|3|-3|Vend||"
    "Идентификатор(2178)|5|4|Vnd:ID|@n13|"
    "Наименование(2140)|5|4|Vnd:Name|@s40|";

// Installed software.
constexpr std::string_view kBlockS =
    "Установленное программное обеспечение(3035)|4|-3|Soft||"
    "Идентификатор(2178)|5|4|SFT:ID|@n-14|"
    "Идентификатор(2178)|5|4|SFT:HARD:ID|@n-14|"
    "Дата инсталляции(2195)|5|4|SFT:Date_In|@d6|"
    "Дата деинсталляции(2197)|5|4|SFT:Date_Out|@d6|"
    "Дата ревизии(2199)|5|4|SFT:Date_Rev|@d6|"
    "Идентификатор(2178)|5|4|SFT:SSoft:ID|@n13|"
    "Идентификатор(2178)|5|4|SFT:SPC:ID|@n-14|";

// Persons; the file line carries no text number and stays as it is.
constexpr std::string_view kBlockU =
    "Описание пользователей|3|-4|USR_||"
    "Идентификатор(2178)|5|5|USR_:ID|@n-14|"
    "Фамилия, И.О.(2221)|5|5|USR_:FAMILY|@s20|";

// The software catalogue.
constexpr std::string_view kBlockC =
    "Справочник программного обеспечения(1921)|3|-4|SSoft||"
    "Идентификатор(2178)|5|5|SSft:ID|@n13|"
    "Наименование программного средства(1923)|5|5|SSft:Name|@s80|";

// Equipment types.
constexpr std::string_view kBlockY =
    "Типы оборудования(1019)|3|-3|Type||"
    "Идентификатор(2178)|5|4|TYP:ID|@s40|"
    "Наименование(2140)|5|4|TYP:Name|@s80|"
    "Служебная для построения дерева(3017)|5|4|TYP:TreeLevel|@n-13|"
    "Служебная для иконок(3018)|5|4|TYP:ICON|@n-13|"
    "Разрешено привязывание софта(2215)|5|4|TYP:SoftRequired|@n3|";

// The journals: every field, as the rows keep them.
constexpr std::string_view kBlockBH =
    "Журнал перемещений оборудования(8700)|2|-1|BHard||"
    "Номер записи(8749)|5|2|BHR:ID|@n-14|"
    "Дата(8702)|5|2|BHR:Date|@d6|"
    "Время(8703)|5|2|BHR:Time|@t1|"
    "Операция(8707)|5|2|BHR:Operation|@n3|"
    "Номер учетной записи(8750)|5|2|BHR:USR:ID|@n-14|"
    "Пользователь(8728)|5|2|BHR:User|@s40|"
    "Станция(8709)|5|2|BHR:Station|@s40|"
    "Номер оборудования(8751)|5|2|BHR:Hard:ID|@n-14|"
    "Привязка к комплексу(3016)|5|2|BHR:Hard:Code|@s40|"
    "Наименование оборудования(3000)|5|2|BHR:Hard:Name|@s200|"
    "Откуда, код подразделения(8752)|5|2|BHR:Old:Tree:ID|@s40|"
    "Откуда(8705)|5|2|BHR:Old:Tree:Name|@s80|"
    "Куда, код подразделения(8753)|5|2|BHR:New:Tree:ID|@s40|"
    "Куда(8706)|5|2|BHR:New:Tree:Name|@s80|"
    "Был в составе, код(8754)|5|2|BHR:Old:Parent|@s40|"
    "Был в составе(8755)|5|2|BHR:Old:Parent:Name|@s200|"
    "Стал в составе, код(8756)|5|2|BHR:New:Parent|@s40|"
    "Стал в составе(8757)|5|2|BHR:New:Parent:Name|@s200|";

// A journal row holds names beside the codes, such as BSF:Hard:Name next to BSF:Hard:ID, so a
// report on it needs no other file. The file line has the level -1 and its fields the level 2, the
// same pattern as in the other blocks: minus n for the file, n + 1 for its fields.
constexpr std::string_view kBlockBS =
    "Журнал операций с программами(8761)|2|-1|BSoft||"
    "Номер записи(8749)|5|2|BSF:ID|@n-14|"
    "Дата(8702)|5|2|BSF:Date|@d6|"
    "Время(8703)|5|2|BSF:Time|@t1|"
    "Операция(8707)|5|2|BSF:Operation|@n3|"
    "Источник(8726)|5|2|BSF:Source|@n3|"
    "Номер учетной записи(8750)|5|2|BSF:USR:ID|@n-14|"
    "Пользователь(8728)|5|2|BSF:User|@s40|"
    "Станция(8709)|5|2|BSF:Station|@s40|"
    "Номер оборудования(8751)|5|2|BSF:Hard:ID|@n-14|"
    "Привязка к комплексу(3016)|5|2|BSF:Hard:Code|@s40|"
    "Наименование оборудования(3000)|5|2|BSF:Hard:Name|@s200|"
    "Код подразделения(8758)|5|2|BSF:Tree:ID|@s40|"
    "Подразделение(8729)|5|2|BSF:Tree:Name|@s80|"
    "Номер установки(8759)|5|2|BSF:SFT:ID|@n-14|"
    "Номер программы в каталоге(8760)|5|2|BSF:SSoft:ID|@n13|"
    "Программа(8710)|5|2|BSF:SSoft:Name|@s80|"
    "Дата инсталляции(2195)|5|2|BSF:Date_In|@d6|"
    "Дата деинсталляции(2197)|5|2|BSF:Date_Out|@d6|";
// The asset record of an equipment item.
constexpr std::string_view kBlockA =
    "Учётные записи(9200)|4|-3|Asset||"
    "Инв. номер(9218)|5|4|AST:InvNo|@s30|"
    "Дата покупки(9225)|5|4|AST:Purchased|@d6|"
    "Цена покупки(9212)|5|4|AST:Price|@n-19.2|"
    "Идентификатор поставщика(9226)|5|4|AST:Vend:ID|@n13|"
    "Номер документа покупки(9227)|5|4|AST:Document|@s40|"
    "Гарантия до(9219)|5|4|AST:Warranty|@d6|"
    "Идентификатор ответственного лица(9228)|5|4|AST:USR:ID|@n-14|";

// The level 0 record that opens the text, with the kind's name in the name field:
// "@ProcessedFiles|1|0|ZRM:Report:Hard||" for Hard.
std::string Root(std::string_view kind) { return "@ProcessedFiles|1|0|" + std::string(kind) + "||"; }

}  // namespace

// The returned view refers to a constant, so it stays valid for the whole run.
std::string_view KindName(ReportKind kind) {
  switch (kind) {
    case ReportKind::Hard: return kHardKind;
    case ReportKind::Soft: return kSoftKind;
    case ReportKind::BHard: return kBHardKind;
    case ReportKind::BSoft: return kBSoftKind;
    // Tree has no case of its own and is answered here, as is a value outside the enumeration.
    default: return kTreeKind;
  }
}

// A record names no parent, it has only a level, so the order of the blocks makes the tree. For
// Soft the file lines come with the levels -1, -2, -3, -3, -4, -4, -3: Vend and Soft lie under
// Hard, USR_ and SSoft under Soft, and Type is back under Hard. Moving a block can therefore hang
// its file under another one without any error.
std::string ProcessedFilesText(ReportKind kind) {
  std::string out = Root(KindName(kind));
  // A journal's view reads one file without joins, so its text may list the fields of that file
  // only and is finished here.
  if (kind == ReportKind::BHard || kind == ReportKind::BSoft) {
    out += kind == ReportKind::BHard ? kBlockBH : kBlockBS;
    out += kOthers;
    return out;
  }
  out += kBlockT;
  // The equipment files belong to Hard and Soft alike; a Tree text has nothing but the department
  // block between its first and last records.
  if (kind != ReportKind::Tree) {
    out += kBlockH;
    out += kBlockV;
  }
  // Persons and catalogue have to follow the software block directly, since their level -4 puts
  // them under the nearest -3 line before them.
  if (kind == ReportKind::Soft) {
    out += kBlockS;
    out += kBlockU;
    out += kBlockC;
  }
  // Type comes after the whole software branch. Placed between kBlockS and kBlockU it would take
  // the persons and the catalogue as its own children.
  if (kind != ReportKind::Tree) out += kBlockY;
  // The same persons block serves here at the same level, but now the -3 line before it is Asset,
  // so the person hangs under the asset record. The asset block must come first for that.
  if (kind == ReportKind::Hard) {
    out += kBlockA;
    out += kBlockU;  // the asset's responsible person
  }
  out += kOthers;
  return out;
}

// Works field by field on the bars. In "A(1)|5|B(2)|" the first number gives the field from 0 to
// 4, text 1 is written and copying resumes at the bar; the second gives the field from 7 to 11, so
// "|5|" is copied, then text 2, and the last bar comes from the final append. The position of a
// field in its record is not looked at: digits in parentheses within a name or picture would be
// replaced as well.
std::string TranslateLevelString(std::string_view constant) {
  std::string out;
  std::size_t copied = 0;  // constant[0, copied) is in out
  std::size_t scan = 0;
  for (;;) {
    const std::size_t p = constant.find('(', scan);
    if (p == std::string_view::npos) break;
    const std::size_t q = constant.find(')', p);
    // With no ")" after this "(" there can be none after a later one either, so the search ends
    // and the rest is copied as it stands.
    if (q == std::string_view::npos) break;
    const std::string_view number = constant.substr(p + 1, q - p - 1);
    // Empty parentheses count as no number, which also keeps an empty string away from std::stol.
    bool digits = !number.empty();
    // The cast matters for the Russian texts: their bytes can be negative as plain char, and
    // std::isdigit is undefined for such values.
    for (char c : number) digits = digits && std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digits) {
      // Goes on just behind the "(" and not behind the ")", so that a number nested further in is
      // still found: in "A(b(12)|" the first try yields "b(12" and fails, the second yields 12.
      scan = p + 1;
      continue;
    }
    const std::size_t bar_before = constant.rfind('|', p);
    // The field begins behind the bar before the number, or at the start of the constant when
    // there is none.
    const std::size_t start = bar_before == std::string_view::npos ? 0 : bar_before + 1;
    std::size_t end = constant.find('|', q);
    // A last field without a closing bar reaches to the end of the constant.
    if (end == std::string_view::npos) end = constant.size();
    if (start < copied) {  // two numbers in one display text: the first one counted
      scan = q + 1;
      continue;
    }
    // Everything between the previous replacement and this field goes over unchanged, including
    // records whose display text has no number.
    out.append(constant.substr(copied, start - copied));
    // Only digits get this far, so std::stol reads the whole string; a number too large for long
    // makes it throw std::out_of_range.
    out += text::TrimRight(core::LangText(std::stol(std::string(number))));
    // The bar at `end` is not yet copied; it goes out with the next piece or the final append.
    // Whatever stood between the number and that bar is dropped with the old text.
    copied = end;
    scan = end;
  }
  // Copies the tail, or the entire constant when no number was found.
  out.append(constant.substr(copied));
  return out;
}

// The table is built at the first call and kept, so the reference stays valid. `file` is the label
// by which the declaration is looked up, `name` must be spelled as in the blocks above, and
// `field` is the same name in capitals. Rows that give three flags leave both journal flags false.
// The flags follow the blocks of ProcessedFilesText: USR_ has false, true, true because the
// persons block is part of Hard and Soft but not of Tree. The asset rows, for Hard alone, stand
// last.
const std::vector<BoundName>& BoundNames() {
  static const std::vector<BoundName> names = {
      {"TR", "TR:ID", "TR:ID", true, true, true},
      {"TR", "TR:Name", "TR:NAME", true, true, true},
      {"TR", "TR:TreeLevel", "TR:TREELEVEL", true, true, true},
      {"TR", "TR:Cab", "TR:CAB", true, true, true},
      {"TR", "TR:Telephone", "TR:TELEPHONE", true, true, true},
      {"TR", "TR:FMan", "TR:FMAN", true, true, true},
      {"TR", "TR:Arc", "TR:ARC", true, true, true},
      {"TR", "TR:Is_Op", "TR:IS_OP", true, true, true},
      {"TR", "TR:Icon", "TR:ICON", true, true, true},
      {"USR_", "USR_:ID", "USR_:ID", false, true, true},
      {"USR_", "USR_:FAMILY", "USR_:FAMILY", false, true, true},
      {"TYP", "TYP:ID", "TYP:ID", false, true, true},
      {"TYP", "TYP:Name", "TYP:NAME", false, true, true},
      {"TYP", "TYP:TreeLevel", "TYP:TREELEVEL", false, true, true},
      {"TYP", "TYP:ICON", "TYP:ICON", false, true, true},
      {"TYP", "TYP:SoftRequired", "TYP:SOFTREQUIRED", false, true, true},
      {"HRD", "HRD:HID", "HRD:HID", false, true, true},
      {"HRD", "HRD:ID", "HRD:ID", false, true, true},
      {"HRD", "HRD:Tree:ID", "HRD:TREE:ID", false, true, true},
      {"HRD", "HRD:Name", "HRD:NAME", false, true, true},
      {"HRD", "HRD:TreeLevel", "HRD:TREELEVEL", false, true, true},
      {"HRD", "HRD:Type:ID", "HRD:TYPE:ID", false, true, true},
      {"HRD", "HRD:Vend:ID", "HRD:VEND:ID", false, true, true},
      {"HRD", "HRD:FMan", "HRD:FMAN", false, true, true},
      {"HRD", "HRD:SNO", "HRD:SNO", false, true, true},
      {"HRD", "HRD:Arc", "HRD:ARC", false, true, true},
      {"HRD", "HRD:Rem", "HRD:REM", false, true, true},
      {"HRD", "HRD:ComputerName", "HRD:COMPUTERNAME", false, true, true},
      {"SFT", "SFT:ID", "SFT:ID", false, false, true},
      {"SFT", "SFT:HARD:ID", "SFT:HARD:ID", false, false, true},
      {"SFT", "SFT:Date_In", "SFT:DATE_IN", false, false, true},
      {"SFT", "SFT:Date_Out", "SFT:DATE_OUT", false, false, true},
      {"SFT", "SFT:Date_Rev", "SFT:DATE_REV", false, false, true},
      {"SFT", "SFT:SSoft:ID", "SFT:SSOFT:ID", false, false, true},
      {"SFT", "SFT:SPC:ID", "SFT:SPC:ID", false, false, true},
      {"VND", "Vnd:ID", "VND:ID", false, true, true},
      {"VND", "Vnd:Name", "VND:NAME", false, true, true},
      {"SSFT", "SSft:ID", "SSFT:ID", false, false, true},
      {"SSFT", "SSft:Name", "SSFT:NAME", false, false, true},
      {"BHR", "BHR:ID", "BHR:ID", false, false, false, true, false},
      {"BHR", "BHR:Date", "BHR:DATE", false, false, false, true, false},
      {"BHR", "BHR:Time", "BHR:TIME", false, false, false, true, false},
      {"BHR", "BHR:Operation", "BHR:OPERATION", false, false, false, true, false},
      {"BHR", "BHR:USR:ID", "BHR:USR:ID", false, false, false, true, false},
      {"BHR", "BHR:User", "BHR:USER", false, false, false, true, false},
      {"BHR", "BHR:Station", "BHR:STATION", false, false, false, true, false},
      {"BHR", "BHR:Hard:ID", "BHR:HARD:ID", false, false, false, true, false},
      {"BHR", "BHR:Hard:Code", "BHR:HARD:CODE", false, false, false, true, false},
      {"BHR", "BHR:Hard:Name", "BHR:HARD:NAME", false, false, false, true, false},
      {"BHR", "BHR:Old:Tree:ID", "BHR:OLD:TREE:ID", false, false, false, true, false},
      {"BHR", "BHR:Old:Tree:Name", "BHR:OLD:TREE:NAME", false, false, false, true, false},
      {"BHR", "BHR:New:Tree:ID", "BHR:NEW:TREE:ID", false, false, false, true, false},
      {"BHR", "BHR:New:Tree:Name", "BHR:NEW:TREE:NAME", false, false, false, true, false},
      {"BHR", "BHR:Old:Parent", "BHR:OLD:PARENT", false, false, false, true, false},
      {"BHR", "BHR:Old:Parent:Name", "BHR:OLD:PARENT:NAME", false, false, false, true, false},
      {"BHR", "BHR:New:Parent", "BHR:NEW:PARENT", false, false, false, true, false},
      {"BHR", "BHR:New:Parent:Name", "BHR:NEW:PARENT:NAME", false, false, false, true, false},
      {"BSF", "BSF:ID", "BSF:ID", false, false, false, false, true},
      {"BSF", "BSF:Date", "BSF:DATE", false, false, false, false, true},
      {"BSF", "BSF:Time", "BSF:TIME", false, false, false, false, true},
      {"BSF", "BSF:Operation", "BSF:OPERATION", false, false, false, false, true},
      {"BSF", "BSF:Source", "BSF:SOURCE", false, false, false, false, true},
      {"BSF", "BSF:USR:ID", "BSF:USR:ID", false, false, false, false, true},
      {"BSF", "BSF:User", "BSF:USER", false, false, false, false, true},
      {"BSF", "BSF:Station", "BSF:STATION", false, false, false, false, true},
      {"BSF", "BSF:Hard:ID", "BSF:HARD:ID", false, false, false, false, true},
      {"BSF", "BSF:Hard:Code", "BSF:HARD:CODE", false, false, false, false, true},
      {"BSF", "BSF:Hard:Name", "BSF:HARD:NAME", false, false, false, false, true},
      {"BSF", "BSF:Tree:ID", "BSF:TREE:ID", false, false, false, false, true},
      {"BSF", "BSF:Tree:Name", "BSF:TREE:NAME", false, false, false, false, true},
      {"BSF", "BSF:SFT:ID", "BSF:SFT:ID", false, false, false, false, true},
      {"BSF", "BSF:SSoft:ID", "BSF:SSOFT:ID", false, false, false, false, true},
      {"BSF", "BSF:SSoft:Name", "BSF:SSOFT:NAME", false, false, false, false, true},
      {"BSF", "BSF:Date_In", "BSF:DATE_IN", false, false, false, false, true},
      {"BSF", "BSF:Date_Out", "BSF:DATE_OUT", false, false, false, false, true},
      {"AST", "AST:InvNo", "AST:INVNO", false, true, false, false, false},
      {"AST", "AST:Purchased", "AST:PURCHASED", false, true, false, false, false},
      {"AST", "AST:Price", "AST:PRICE", false, true, false, false, false},
      {"AST", "AST:Vend:ID", "AST:VEND:ID", false, true, false, false, false},
      {"AST", "AST:Document", "AST:DOCUMENT", false, true, false, false, false},
      {"AST", "AST:Warranty", "AST:WARRANTY", false, true, false, false, false},
      {"AST", "AST:USR:ID", "AST:USR:ID", false, true, false, false, false},
  };
  return names;
}

// Filters the table without reordering it, so Hard gets TR, USR_, TYP, HRD, VND and AST in this
// order. The copies hold pointers to string literals and do not depend on the table. A value
// outside the enumeration matches no flag and gives an empty list.
std::vector<BoundName> BoundNamesOf(ReportKind kind) {
  std::vector<BoundName> out;
  for (const BoundName& n : BoundNames()) {
    if ((kind == ReportKind::Tree && n.tree) || (kind == ReportKind::Hard && n.hard) ||
        (kind == ReportKind::Soft && n.soft) || (kind == ReportKind::BHard && n.bhard) ||
        (kind == ReportKind::BSoft && n.bsoft))
      out.push_back(n);
  }
  return out;
}

}  // namespace kest::reports
