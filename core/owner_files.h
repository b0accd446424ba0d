// The data files under the owner password on disk: the first start after
// the update enciphers a data set made before (and every start catches up
// pages a change of the password could not reach), with a progress window.
#pragma once

namespace kest::core {

// Brings the files that follow DataOwner and are declared ENCRYPT under it.
// A file that cannot be done now (another station has it open) is named in
// a message and stays as it is until the next start.
void EncipherDataFiles();

}  // namespace kest::core
