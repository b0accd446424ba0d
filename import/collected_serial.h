// The computer's serial number as a Linux collector found it in the
// firmware, for the inventory's serial-number field.
#pragma once

#include <cstdint>
#include <string>

namespace kest::import {

// The serial number run `run` collected for the computer itself; blank when
// it collected none (another system, no firmware table, not run as root).
// Reads WH, which the caller has open.
std::string CollectedSerial(std::int32_t run);

// Sets HRD:SNO of the HRD record buffer to that serial number, only when
// the field is blank: a number typed by hand is never replaced.
void FillBlankSerial(std::int32_t run);

}  // namespace kest::import
