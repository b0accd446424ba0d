// Key codes as the program sees them: the virtual-key number of the key
// plus 100h for Shift, 200h for Ctrl and 400h for Alt; the mouse buttons
// have codes of their own (1 left, 2 right, 5 double click).
#pragma once

namespace kest::runtime {

using KeyCode = int;

namespace key {
inline constexpr KeyCode None = 0;
inline constexpr KeyCode MouseLeft = 1;
inline constexpr KeyCode MouseRight = 2;
inline constexpr KeyCode MouseLeftDouble = 5;

inline constexpr KeyCode Shift = 0x100;
inline constexpr KeyCode Ctrl = 0x200;
inline constexpr KeyCode Alt = 0x400;
inline constexpr KeyCode ModifierMask = Shift | Ctrl | Alt;

inline constexpr KeyCode Backspace = 8;
inline constexpr KeyCode Tab = 9;
inline constexpr KeyCode Enter = 13;
inline constexpr KeyCode Esc = 27;
inline constexpr KeyCode Space = 32;
// A typed character that has no virtual key of its own here (a Cyrillic
// letter, say); KeyChar() gives the character itself.
inline constexpr KeyCode Character = 0xE8;
inline constexpr KeyCode PgUp = 33;
inline constexpr KeyCode PgDn = 34;
inline constexpr KeyCode End = 35;
inline constexpr KeyCode Home = 36;
inline constexpr KeyCode Left = 37;
inline constexpr KeyCode Up = 38;
inline constexpr KeyCode Right = 39;
inline constexpr KeyCode Down = 40;
inline constexpr KeyCode Insert = 45;
inline constexpr KeyCode Delete = 46;
inline constexpr KeyCode F1 = 112;  // F2..F12 follow in order
inline constexpr KeyCode Quote = 0xDE;  // the key right of ';' on a US board
// The mouse wheel turned over a list: the key code of its ScrollUp and
// ScrollDown (a number no key has), so the program can tell it from the
// arrow keys and scroll the rows instead of moving the selection.
inline constexpr KeyCode MouseWheel = 0x0E;

// Letters and digits are their upper-case ASCII codes.
constexpr KeyCode Letter(char upper) { return static_cast<unsigned char>(upper); }

inline constexpr KeyCode CtrlEnter = Ctrl | Enter;      // 525
inline constexpr KeyCode CtrlC = Ctrl | 'C';            // 243h
inline constexpr KeyCode CtrlV = Ctrl | 'V';            // 256h
inline constexpr KeyCode CtrlX = Ctrl | 'X';            // 258h
inline constexpr KeyCode CtrlInsert = Ctrl | Insert;    // 22Dh
inline constexpr KeyCode ShiftInsert = Shift | Insert;  // 12Dh
inline constexpr KeyCode ShiftDelete = Shift | Delete;  // 12Eh
}  // namespace key

constexpr bool IsMouseKey(KeyCode k) { return k == key::MouseLeft || k == key::MouseRight || k == key::MouseLeftDouble; }

// Key aliases act in every window before the key reaches a control or an
// alert: the clipboard keys of the older convention become the Ctrl ones.
void SetKeyAlias(KeyCode from, KeyCode to);  // to == 0 removes the alias
KeyCode TranslateKey(KeyCode k);             // the alias of k, or k itself
void InstallClipboardKeyAliases();           // Ctrl+Ins, Shift+Ins, Shift+Del

}  // namespace kest::runtime
