// The forms of the structure window: Update_HRD ("Update:HRD"), one
// equipment item, with Change_ComputerName ("Change:ComputerName"), the
// dialog that gives an item a computer name no other item has; and
// Update_SOFT ("Update:SOFT"), one installed-software record.
//
// Both forms take the contract of every form: the request in CallRequest,
// the record in the thread's buffer (for an item insert, the parent item or
// a cleared record, with the department in TR; for a software insert, a
// cleared record with SFT:HARD:ID set), the answer in CallResponse. An
// insert or a delete without the structure right is refused at entry; a
// change opens and its OK is refused.
#pragma once

namespace kest::inventory {

void Update_HRD();
void Change_ComputerName();
void Update_SOFT();

// The selectors the forms call by name, with CallRequest 4.
inline constexpr char kTypeSelector[] = "Browse:Type";
inline constexpr char kVendorSelector[] = "Browse:Vend";
inline constexpr char kCatalogueSelector[] = "Browse:SSoft";

// The deepest level of an item: its identifier has 4 characters a level
// and at most 40.
inline constexpr long kDeepestItemLevel = 10;
inline constexpr long kLargestSegment = 9999;

}  // namespace kest::inventory
