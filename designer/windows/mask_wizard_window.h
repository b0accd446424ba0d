// The picture wizard: builds a display picture from choices on a sequence
// of pages, and reads an existing picture back into those choices.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/datetime/picture.h"

namespace kest::designer {

inline constexpr std::string_view kMaskWizardLabel = "MaskWizardWindow";

// Opens the wizard on picture, a field of `size` characters, modally on the
// calling thread. OK writes the built picture into the field; a picture
// longer than the field is refused (a beep, the wizard stays), since a cut
// picture would no longer read. True when the field's text differs from
// what it was when the wizard opened.
bool MaskWizardWindow(std::string& picture, std::size_t size);

// The wizard's record, kept for the whole process: each call starts from
// what the previous one left, and only what the caller's picture names
// changes it.
datetime::PictureRecord MaskWizardRecord();
void SetMaskWizardRecord(const datetime::PictureRecord& record);

// Makes the wizard the picture wizard of the property windows and of the
// user-variable window (fields of 20 characters).
void InstallMaskWizard();

}  // namespace kest::designer
