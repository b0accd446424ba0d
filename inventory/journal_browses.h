// The windows of the two journals: Browse_BHard ("Browse:BHard"), the
// equipment movement journal, and Browse_BSoft ("Browse:BSoft"), the
// software operations journal. Reading them needs the right of running
// reports.
#pragma once

namespace kest::inventory {

void Browse_BHard();
void Browse_BSoft();
// The equipment journal of one item (HRD:HID) on a thread of its own, as
// the structure window's item popup opens it.
void StartItemJournal(long hid);

// Registers "Browse:BHard" and "Browse:BSoft".
void RegisterJournalProcedures();

}  // namespace kest::inventory
