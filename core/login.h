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
// The logged-in user's account, USR_:ID; 0 until the login succeeds. Rights
// and the user's own account are found by it: a surname can be changed
// while the program runs, an account's number cannot.
extern long CurrentUserId;

// The whole login, called by the main frame's open routine. Returns only
// after a successful login (CallResponse 2); every failure ends the program.
void Login();

// The surnames of every account, in USR_:BY_ID order (the order in which
// the accounts were made). False after a read error (warning 35 shown);
// failure, when given, then names the file and what was wrong with it.
bool FillUserList(std::vector<std::string>& list, std::string* failure = nullptr);

// Checks typed against the account of the surname CurrentUser. Success:
// CurrentUser becomes the surname as stored, CurrentUserId its number, and
// true is returned. A wrong password or no such account: a beep, message
// 1511 / 1512, and the program ends with exit level 1. An account that
// could not be read: a message naming the file and its error, and the
// program ends the same way.
bool CheckLogin(const std::string& typed);

// Reads the logged-in user's account (CurrentUserId) into the USR_ buffer,
// watched, so that a later write fails if another station changed it
// meanwhile. False when there is no such account (or it could not be read).
bool ReadCurrentAccount();

// A data set nobody has used yet: no department, no equipment item, no
// parameter but those the preparation makes with their installation
// values, and no account. Only then is the first account offered.
bool NewDataSet();

// The first-account dialog: surname and password, typed twice, make an
// account with every right. True when the account was made; CurrentUser
// is then its surname.
bool FirstAccount();

// Registers "Login", "Browse:USR", "Change:USR", "Change:USR:Pass",
// "Browse:SPC" and "View:USR".
void RegisterAccountProcedures();

}  // namespace kest::core
