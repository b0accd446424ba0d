// The login: at every start the person who works with the program picks
// an account and types its password. The right password sets CurrentUser;
// anything else ends the program. On a data directory with no account at
// all, the login first offers to create the administrator's account.
#pragma once

#include <string>
#include <vector>

namespace kest::core {

// The logged-in user's surname, STRING(40); blank until the login succeeds.
extern std::string CurrentUser;

// The whole login, called by the main frame's open routine. Returns only
// after a successful login (CallResponse 2); every failure ends the program.
void Login();

// The surnames of every account, in USR_:BY_ID order (the order in which
// the accounts were made). False after a read error (warning 35 shown).
bool FillUserList(std::vector<std::string>& list);

// Checks typed against the account of CurrentUser. Success: CurrentUser
// becomes the surname as stored (a password stored in the clear is
// replaced by its hash) and true is returned. Failure: a beep, message
// 1511 / 1512, and the program ends with exit level 1.
bool CheckLogin(const std::string& typed);

// Reads the account of CurrentUser into the USR_ buffer, watched, so that
// a later write fails if another station changed it meanwhile. False when
// there is no such account (or it could not be read).
bool ReadCurrentAccount();

// The first-account dialog: surname and password, typed twice, make an
// account with every right. True when the account was made; CurrentUser
// is then its surname.
bool FirstAccount();

// Registers "Login", "Browse:USR", "Change:USR", "Change:USR:Pass",
// "Browse:SPC" and "View:USR".
void RegisterAccountProcedures();

}  // namespace kest::core
