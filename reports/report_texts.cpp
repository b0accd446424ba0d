#include "reports/report_texts.h"

#include <cctype>

#include "core/lang_text.h"
#include "platform/text/text.h"

namespace kest::reports {

namespace {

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

std::string Root(std::string_view kind) { return "@ProcessedFiles|1|0|" + std::string(kind) + "||"; }

}  // namespace

std::string_view KindName(ReportKind kind) {
  switch (kind) {
    case ReportKind::Hard: return kHardKind;
    case ReportKind::Soft: return kSoftKind;
    default: return kTreeKind;
  }
}

std::string ProcessedFilesText(ReportKind kind) {
  std::string out = Root(KindName(kind));
  out += kBlockT;
  if (kind != ReportKind::Tree) {
    out += kBlockH;
    out += kBlockV;
  }
  if (kind == ReportKind::Soft) {
    out += kBlockS;
    out += kBlockU;
    out += kBlockC;
  }
  if (kind != ReportKind::Tree) out += kBlockY;
  out += kOthers;
  return out;
}

std::string TranslateLevelString(std::string_view constant) {
  std::string out;
  std::size_t copied = 0;  // constant[0, copied) is in out
  std::size_t scan = 0;
  for (;;) {
    const std::size_t p = constant.find('(', scan);
    if (p == std::string_view::npos) break;
    const std::size_t q = constant.find(')', p);
    if (q == std::string_view::npos) break;
    const std::string_view number = constant.substr(p + 1, q - p - 1);
    bool digits = !number.empty();
    for (char c : number) digits = digits && std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digits) {
      scan = p + 1;
      continue;
    }
    const std::size_t bar_before = constant.rfind('|', p);
    const std::size_t start = bar_before == std::string_view::npos ? 0 : bar_before + 1;
    std::size_t end = constant.find('|', q);
    if (end == std::string_view::npos) end = constant.size();
    if (start < copied) {  // two numbers in one display text: the first one counted
      scan = q + 1;
      continue;
    }
    out.append(constant.substr(copied, start - copied));
    out += text::TrimRight(core::LangText(std::stol(std::string(number))));
    copied = end;
    scan = end;
  }
  out.append(constant.substr(copied));
  return out;
}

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
      {"USR_", "USR_:ID", "USR_:ID", false, false, true},
      {"USR_", "USR_:FAMILY", "USR_:FAMILY", false, false, true},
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
  };
  return names;
}

std::vector<BoundName> BoundNamesOf(ReportKind kind) {
  std::vector<BoundName> out;
  for (const BoundName& n : BoundNames()) {
    if ((kind == ReportKind::Tree && n.tree) || (kind == ReportKind::Hard && n.hard) ||
        (kind == ReportKind::Soft && n.soft))
      out.push_back(n);
  }
  return out;
}

}  // namespace kest::reports
