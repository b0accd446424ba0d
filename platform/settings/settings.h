// platform/settings: the two places the program keeps configuration.
//
// - profile.h: settings files in the Windows profile format (kest.INI and
//   the files named without a directory, which live in the profile
//   directory).
// - machine_store.h: the machine store, the station-wide keys and values
//   (the data-file paths of the enterprise, the collector's machine facts).
//
// Formats and file places are described in docs/settings.md.
#pragma once

#include "platform/settings/machine_store.h"
#include "platform/settings/profile.h"
