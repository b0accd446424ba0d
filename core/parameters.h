// Program parameters: the settings of the enterprise that every station
// shares, kept as records of STP. Parameter 1 is the enterprise's name,
// parameter 100 a verifier of the owner password of the data files
// (DataOwner), which each station keeps in its own key (core/owner_key.h).
//
//   Prepare_STP          makes sure both exist and takes 100 into DataOwner
//   Browse_STP           the parameter list (administrators only)
//   Update_STP           picks the form that suits the parameter's kind
//   Update_STP_String / _Path / _File   the forms of one parameter
//
// The value of parameter 100 is never shown: the list masks it, its entry
// is a password entry, and no recall key brings it back. A new value is
// given to every owner-protected data file first (files::ChangeOwnerPassword),
// so no station is locked out of files made under the old one.
#pragma once

#include <string>
#include <vector>

#include "platform/files/declaration.h"

namespace kest::core {

inline constexpr long kEnterpriseNameParameter = 1;
inline constexpr long kOwnerPasswordParameter = 100;
inline constexpr std::size_t kDataOwnerWidth = 20;  // characters of DataOwner
// What the list shows for the value of parameter 100, whatever it is.
inline constexpr char kMaskedValue[] = "********";
// The root department whose name follows parameter 1.
inline constexpr char kRootDepartment[] = "010";
// Seconds the save of parameter 1 with its department waits for the files.
inline constexpr double kParameterTimeout = 5.0;

// Parameter kinds (STP:TPAR).
namespace parameter_kind {
inline constexpr long String = 1;
inline constexpr long Directory = 2;
inline constexpr long File = 3;
}  // namespace parameter_kind

void Prepare_STP();
void Browse_STP();
void Update_STP();
void Update_STP_String();
void Update_STP_Path();
void Update_STP_File();

// The data files whose owner password is DataOwner (first declarations
// only): the files a change of parameter 100 re-stamps.
std::vector<const files::Declaration*> DataOwnerFiles();
// A data file declared outside the dictionary (the import's marks) that
// follows DataOwner too: a change of the password and the start's catch-up
// reach it. name() gives its path variable its value before each use.
void AddDataOwnerFile(const files::Declaration* file, void (*name)());

// Gives every DataOwner file and parameter 100 (its verifier) the owner
// password newValue (its first 20 characters), then the station's key and
// DataOwner. False, with a message shown and nothing changed, when the
// files refuse it (open at another station ...).
bool ChangeDataOwner(const std::string& newValue);

// Moves a parameter 100 that still holds the owner password in clear (a
// data set from before) to the station's key, leaving its verifier in the
// parameter, and takes it into DataOwner. No window. False when the
// parameter file or the key could not be read or written.
bool MoveOwnerPasswordOver();

// Registers "Prepare:STP", "Browse:STP", "Update:STP", "Update:STP:String",
// "Update:STP:Path" and "Update:STP:File".
void RegisterParameterProcedures();

}  // namespace kest::core
