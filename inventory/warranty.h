// The warranty warning: after the login, once a day per station, a user
// with the reference-lists right is told how many items' warranties end
// within the next WarrantyDays days (kest.INI [Assets], default 30), and
// may open Browse_Warranty ("Browse:Warranty"), the list of those items.
// Items written off are left out: nobody needs their warranty.
#pragma once

#include <string>
#include <vector>

namespace kest::inventory {

// kest.INI [Assets] key holding the day the station last warned.
inline constexpr char kWarrantyCheckedKey[] = "WarrantyChecked";

struct WarrantyItem {
  long hid = 0;
  std::string number, name, department;
  long warranty = 0;
};
// The items still in service whose warranties end from day from to day to
// (both counted), in the order they end. AST, HRD and TR must be open.
std::vector<WarrantyItem> WarrantiesEnding(long from, long to);
// Their number, without reading the departments.
long CountWarrantiesEnding(long from, long to);

void Check_Warranty();   // "Check:Warranty", called by the main frame after the login
void Browse_Warranty();  // "Browse:Warranty"
void RegisterWarrantyProcedures();

}  // namespace kest::inventory
