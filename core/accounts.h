// The administration of the user accounts (records of USR_): the account
// list Browse_USR ("Browse:USR") with its form Change_USR ("Change:USR"),
// both for administrators only, and Change_USR_Pass ("Change:USR:Pass"),
// with which the logged-in user changes his own password.
#pragma once

namespace kest::core {

// USR_:ACCESS elements.
namespace right {
inline constexpr int Administrator = 1;
inline constexpr int Operator = 2;
inline constexpr int Structure = 3;  // change of the enterprise structure
inline constexpr int Reports = 4;
inline constexpr int References = 5;  // work with the reference lists
}  // namespace right

// The logged-in user's account, as it is stored now, grants the right.
// Reads through a declaration of its own, so the calling thread's USR_
// buffer and position stay as they are.
bool CurrentUserHasRight(int right);
// The same, with the refusal shown (text 1528) when it does not.
bool RequireRight(int right);
// While one lives, the calling thread's rights reads find the accounts
// file open: a window that asks at every change of its lists reads the
// account, not the file's opening and closing each time. The rights are
// still those stored at each read.
class RightsKept {
 public:
  RightsKept();
  ~RightsKept();
  RightsKept(const RightsKept&) = delete;
  RightsKept& operator=(const RightsKept&) = delete;

 private:
  bool open_ = false;
};

void Browse_USR();
void Change_USR();
void Change_USR_Pass();

}  // namespace kest::core
