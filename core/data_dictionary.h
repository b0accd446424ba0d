// The data dictionary of kest: every data file the program declares, as
// data for the file driver (platform/files), and the process-wide values
// the declarations read at each open.
//
// A first declaration (HRD) and its second declaration (AHRD) describe one
// physical file: the same layout, BLOBs, keys, path variable, attributes
// and owner, with every name under the declaration's own label
// ("HRD:NAME", "AHRD:NAME"). Each has its own buffer and position.
//
// The collector's hand-over files (W, WS, WH) are declared in collector/.
//
// The declarations are globals built during static initialisation; use
// them from main() on, not from another global's initialiser.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/files/declaration.h"

namespace kest::core {

// ---- Process-wide values read by the declarations at each open -------------

// Owner password of the data files, STRING(20). Taken at start from the
// station's key (core/owner_key.h) that parameter 100's verifier admits.
extern std::string DataOwner;
// The installation's default owner password (eight characters): what files
// made before the station kept a key of its own may still be under (they
// take DataOwner at their next open); never the password of a new data set.
// A setting, not a constant of the code: set it before any file is opened.
inline constexpr const char* kDefaultOwnerPasswordValue = "KestData";
extern std::string DefaultOwnerPassword;
// File name of the language table STR, STRING(1024); set at start.
extern std::string LanguageFile;

// ---- Declarations -----------------------------------------------------------

// Inventory files.
extern const files::Declaration TR;    // departments
extern const files::Declaration HRD;   // equipment items
extern const files::Declaration SFT;   // installed software
extern const files::Declaration SSFT;  // software catalogue
extern const files::Declaration VND;   // vendors
extern const files::Declaration TYP;   // equipment types
extern const files::Declaration TTYP;  // kinds of equipment
extern const files::Declaration HWIZ;  // import mapping
extern const files::Declaration AST;   // asset records of the equipment items
// Second declarations of TR, HRD, SSFT, VND and TYP.
extern const files::Declaration ATR;
extern const files::Declaration AHRD;
extern const files::Declaration ASFT;
extern const files::Declaration AVND;
extern const files::Declaration ATYP;
// Administration files.
extern const files::Declaration USR_;  // persons and user accounts
extern const files::Declaration ACC;   // per-user toolbar settings
extern const files::Declaration STP;   // program parameters
extern const files::Declaration ID;    // named counters (one buffer per process)
extern const files::Declaration STR;   // language table (one buffer per process)
// The journals BHR and BSF are declared in core/journals.h.

// Every declaration above, first declarations each followed by its second.
std::span<const files::Declaration* const> AllDeclarations();
// The declaration with this label ("HRD", "ahrd"), or nullptr.
const files::Declaration* FindDeclaration(std::string_view label);
// The first declaration of the file a declaration describes: HRD for AHRD,
// the declaration itself for a first one.
const files::Declaration* FirstDeclaration(const files::Declaration& decl);
// A further declaration of the same layout under its own label, whose
// names follow it ("SAST:HID" for "AST:HID"): for a file of that layout at
// another path. Its names stay put for the program's life.
files::Declaration SecondDeclaration(const files::Declaration& first, const char* label,
                                     const char* message_name);

// Makes every declaration known to the driver by label and field name
// ("HRD:NAME"), for the evaluation of expressions. Call once at start.
void RegisterDeclarations();

// ---- Names of fields, BLOBs and keys ----------------------------------------
// The colons of a name become underscores ("HRD:TREE:ID" -> HRD_TREE_ID);
// for USR_ the doubled underscore is written once (USR_FAMILY), as
// identifiers with "__" are reserved in C++.

// TR
inline constexpr char TR_ID[] = "TR:ID";
inline constexpr char TR_NAME[] = "TR:NAME";
inline constexpr char TR_TREELEVEL[] = "TR:TREELEVEL";
inline constexpr char TR_CAB[] = "TR:CAB";
inline constexpr char TR_TELEPHONE[] = "TR:TELEPHONE";
inline constexpr char TR_FMAN[] = "TR:FMAN";
inline constexpr char TR_ARC[] = "TR:ARC";
inline constexpr char TR_IS_OP[] = "TR:IS_OP";
inline constexpr char TR_ICON[] = "TR:ICON";
inline constexpr char TR_BY_ID[] = "TR:BY_ID";
inline constexpr char TR_BY_NAME[] = "TR:BY_NAME";
inline constexpr char TR_BY_CAB[] = "TR:BY_CAB";
inline constexpr char TR_BY_RUN[] = "TR:BY_RUN";
// ATR
inline constexpr char ATR_ID[] = "ATR:ID";
inline constexpr char ATR_NAME[] = "ATR:NAME";
inline constexpr char ATR_TREELEVEL[] = "ATR:TREELEVEL";
inline constexpr char ATR_CAB[] = "ATR:CAB";
inline constexpr char ATR_TELEPHONE[] = "ATR:TELEPHONE";
inline constexpr char ATR_FMAN[] = "ATR:FMAN";
inline constexpr char ATR_ARC[] = "ATR:ARC";
inline constexpr char ATR_IS_OP[] = "ATR:IS_OP";
inline constexpr char ATR_ICON[] = "ATR:ICON";
inline constexpr char ATR_BY_ID[] = "ATR:BY_ID";
inline constexpr char ATR_BY_NAME[] = "ATR:BY_NAME";
inline constexpr char ATR_BY_CAB[] = "ATR:BY_CAB";
inline constexpr char ATR_BY_RUN[] = "ATR:BY_RUN";
// HRD
inline constexpr char HRD_HID[] = "HRD:HID";
inline constexpr char HRD_ID[] = "HRD:ID";
inline constexpr char HRD_TREE_ID[] = "HRD:TREE:ID";
inline constexpr char HRD_NAME[] = "HRD:NAME";
inline constexpr char HRD_TREELEVEL[] = "HRD:TREELEVEL";
inline constexpr char HRD_ICON[] = "HRD:ICON";
inline constexpr char HRD_TYPE_ID[] = "HRD:TYPE:ID";
inline constexpr char HRD_VEND_ID[] = "HRD:VEND:ID";
inline constexpr char HRD_FMAN[] = "HRD:FMAN";
inline constexpr char HRD_SNO[] = "HRD:SNO";
inline constexpr char HRD_ARC[] = "HRD:ARC";
inline constexpr char HRD_REM[] = "HRD:REM";
inline constexpr char HRD_COMPUTERNAME[] = "HRD:COMPUTERNAME";
inline constexpr char HRD_BY_ID[] = "HRD:BY_ID";
inline constexpr char HRD_BY_HID[] = "HRD:BY_HID";
inline constexpr char HRD_BY_TREE[] = "HRD:BY_TREE";
inline constexpr char HRD_BY_NAME[] = "HRD:BY_NAME";
inline constexpr char HRD_BY_TYPE[] = "HRD:BY_TYPE";
inline constexpr char HRD_BY_VEND[] = "HRD:BY_VEND";
inline constexpr char HRD_BY_COMPUTERNAME[] = "HRD:BY_COMPUTERNAME";
inline constexpr char HRD_BY_RUN[] = "HRD:BY_RUN";
// AHRD
inline constexpr char AHRD_HID[] = "AHRD:HID";
inline constexpr char AHRD_ID[] = "AHRD:ID";
inline constexpr char AHRD_TREE_ID[] = "AHRD:TREE:ID";
inline constexpr char AHRD_NAME[] = "AHRD:NAME";
inline constexpr char AHRD_TREELEVEL[] = "AHRD:TREELEVEL";
inline constexpr char AHRD_ICON[] = "AHRD:ICON";
inline constexpr char AHRD_TYPE_ID[] = "AHRD:TYPE:ID";
inline constexpr char AHRD_VEND_ID[] = "AHRD:VEND:ID";
inline constexpr char AHRD_FMAN[] = "AHRD:FMAN";
inline constexpr char AHRD_SNO[] = "AHRD:SNO";
inline constexpr char AHRD_ARC[] = "AHRD:ARC";
inline constexpr char AHRD_REM[] = "AHRD:REM";
inline constexpr char AHRD_COMPUTERNAME[] = "AHRD:COMPUTERNAME";
inline constexpr char AHRD_BY_ID[] = "AHRD:BY_ID";
inline constexpr char AHRD_BY_HID[] = "AHRD:BY_HID";
inline constexpr char AHRD_BY_TREE[] = "AHRD:BY_TREE";
inline constexpr char AHRD_BY_NAME[] = "AHRD:BY_NAME";
inline constexpr char AHRD_BY_TYPE[] = "AHRD:BY_TYPE";
inline constexpr char AHRD_BY_VEND[] = "AHRD:BY_VEND";
inline constexpr char AHRD_BY_COMPUTERNAME[] = "AHRD:BY_COMPUTERNAME";
inline constexpr char AHRD_BY_RUN[] = "AHRD:BY_RUN";
// SFT
inline constexpr char SFT_ID[] = "SFT:ID";
inline constexpr char SFT_HARD_ID[] = "SFT:HARD:ID";
inline constexpr char SFT_DATE_IN[] = "SFT:DATE_IN";
inline constexpr char SFT_DATE_OUT[] = "SFT:DATE_OUT";
inline constexpr char SFT_DATE_REV[] = "SFT:DATE_REV";
inline constexpr char SFT_SSOFT_ID[] = "SFT:SSOFT:ID";
inline constexpr char SFT_SPC_ID[] = "SFT:SPC:ID";
inline constexpr char SFT_BY_ID[] = "SFT:BY_ID";
inline constexpr char SFT_BY_HARD[] = "SFT:BY_HARD";
inline constexpr char SFT_BY_SSOFT[] = "SFT:BY_SSOFT";
inline constexpr char SFT_BY_SPC[] = "SFT:BY_SPC";
inline constexpr char SFT_BY_RUN[] = "SFT:BY_RUN";
// SSFT
inline constexpr char SSFT_ID[] = "SSFT:ID";
inline constexpr char SSFT_NAME[] = "SSFT:NAME";
inline constexpr char SSFT_ICON[] = "SSFT:ICON";
inline constexpr char SSFT_BLOB_ICON[] = "SSFT:BLOB:ICON";
inline constexpr char SSFT_BY_ID[] = "SSFT:BY_ID";
inline constexpr char SSFT_BY_NAME[] = "SSFT:BY_NAME";
inline constexpr char SSFT_BY_RUN[] = "SSFT:BY_RUN";
// ASFT
inline constexpr char ASFT_ID[] = "ASFT:ID";
inline constexpr char ASFT_NAME[] = "ASFT:NAME";
inline constexpr char ASFT_ICON[] = "ASFT:ICON";
inline constexpr char ASFT_BLOB_ICON[] = "ASFT:BLOB:ICON";
inline constexpr char ASFT_BY_ID[] = "ASFT:BY_ID";
inline constexpr char ASFT_BY_NAME[] = "ASFT:BY_NAME";
inline constexpr char ASFT_BY_RUN[] = "ASFT:BY_RUN";
// VND
inline constexpr char VND_ID[] = "VND:ID";
inline constexpr char VND_NAME[] = "VND:NAME";
inline constexpr char VND_ICON[] = "VND:ICON";
inline constexpr char VND_BLOB_ICON[] = "VND:BLOB:ICON";
inline constexpr char VND_BY_ID[] = "VND:BY_ID";
inline constexpr char VND_BY_NAME[] = "VND:BY_NAME";
inline constexpr char VND_BY_RUN[] = "VND:BY_RUN";
// AVND
inline constexpr char AVND_ID[] = "AVND:ID";
inline constexpr char AVND_NAME[] = "AVND:NAME";
inline constexpr char AVND_ICON[] = "AVND:ICON";
inline constexpr char AVND_BLOB_ICON[] = "AVND:BLOB:ICON";
inline constexpr char AVND_BY_ID[] = "AVND:BY_ID";
inline constexpr char AVND_BY_NAME[] = "AVND:BY_NAME";
inline constexpr char AVND_BY_RUN[] = "AVND:BY_RUN";
// TYP
inline constexpr char TYP_ID[] = "TYP:ID";
inline constexpr char TYP_NAME[] = "TYP:NAME";
inline constexpr char TYP_TREELEVEL[] = "TYP:TREELEVEL";
inline constexpr char TYP_ICON[] = "TYP:ICON";
inline constexpr char TYP_SOFTREQUIRED[] = "TYP:SOFTREQUIRED";
inline constexpr char TYP_TYPES[] = "TYP:TYPES";
inline constexpr char TYP_BLOB_ICON[] = "TYP:BLOB:ICON";
inline constexpr char TYP_BY_ID[] = "TYP:BY_ID";
inline constexpr char TYP_BY_NAME[] = "TYP:BY_NAME";
inline constexpr char TYP_BY_TTYP[] = "TYP:BY_TTYP";
inline constexpr char TYP_BY_RUN[] = "TYP:BY_RUN";
// ATYP
inline constexpr char ATYP_ID[] = "ATYP:ID";
inline constexpr char ATYP_NAME[] = "ATYP:NAME";
inline constexpr char ATYP_TREELEVEL[] = "ATYP:TREELEVEL";
inline constexpr char ATYP_ICON[] = "ATYP:ICON";
inline constexpr char ATYP_SOFTREQUIRED[] = "ATYP:SOFTREQUIRED";
inline constexpr char ATYP_TYPES[] = "ATYP:TYPES";
inline constexpr char ATYP_BLOB_ICON[] = "ATYP:BLOB:ICON";
inline constexpr char ATYP_BY_ID[] = "ATYP:BY_ID";
inline constexpr char ATYP_BY_NAME[] = "ATYP:BY_NAME";
inline constexpr char ATYP_BY_TTYP[] = "ATYP:BY_TTYP";
inline constexpr char ATYP_BY_RUN[] = "ATYP:BY_RUN";
// TTYP
inline constexpr char TTYP_ID[] = "TTYP:ID";
inline constexpr char TTYP_NAME[] = "TTYP:NAME";
inline constexpr char TTYP_BY_ID[] = "TTYP:BY_ID";
inline constexpr char TTYP_BY_NAME[] = "TTYP:BY_NAME";
// HWIZ
inline constexpr char HWIZ_TYPEID[] = "HWIZ:TYPEID";
inline constexpr char HWIZ_VENDID[] = "HWIZ:VENDID";
inline constexpr char HWIZ_SOFTID[] = "HWIZ:SOFTID";
inline constexpr char HWIZ_NAME[] = "HWIZ:NAME";
inline constexpr char HWIZ_BY_TYPEID[] = "HWIZ:BY_TYPEID";
inline constexpr char HWIZ_BY_VENDID[] = "HWIZ:BY_VENDID";
inline constexpr char HWIZ_BY_SOFTID[] = "HWIZ:BY_SOFTID";
inline constexpr char HWIZ_BY_NAME[] = "HWIZ:BY_NAME";
// AST: one record per equipment item, by its HRD:HID; an item without one
// has blank asset data.
inline constexpr char AST_HID[] = "AST:HID";
inline constexpr char AST_INVNO[] = "AST:INVNO";          // inventory number, unique when not blank
inline constexpr char AST_PURCHASED[] = "AST:PURCHASED";  // purchase date
inline constexpr char AST_PRICE[] = "AST:PRICE";          // DECIMAL(15,2)
inline constexpr char AST_VEND_ID[] = "AST:VEND:ID";      // supplier: a vendor
inline constexpr char AST_DOCUMENT[] = "AST:DOCUMENT";    // invoice or document number
inline constexpr char AST_WARRANTY[] = "AST:WARRANTY";    // warranty end date
inline constexpr char AST_USR_ID[] = "AST:USR:ID";        // person responsible: a USR_ record
inline constexpr char AST_BY_HID[] = "AST:BY_HID";
inline constexpr char AST_BY_INVNO[] = "AST:BY_INVNO";
inline constexpr char AST_BY_VEND[] = "AST:BY_VEND";
inline constexpr char AST_BY_WARRANTY[] = "AST:BY_WARRANTY";
inline constexpr char AST_BY_USR[] = "AST:BY_USR";
// USR_
inline constexpr char USR_ID[] = "USR_:ID";
inline constexpr char USR_FAMILY[] = "USR_:FAMILY";
inline constexpr char USR_PASSWORD[] = "USR_:PASSWORD";
inline constexpr char USR_ACCESS[] = "USR_:ACCESS";
inline constexpr char USR_PHOTO[] = "USR_:PHOTO";
inline constexpr char USR_BY_ID[] = "USR_:BY_ID";
inline constexpr char USR_BY_FAMILY[] = "USR_:BY_FAMILY";
inline constexpr char USR_BY_RUN[] = "USR_:BY_RUN";
// ACC
inline constexpr char ACC_ID[] = "ACC:ID";
inline constexpr char ACC_ID_USR[] = "ACC:ID_USR";
inline constexpr char ACC_DATA[] = "ACC:DATA";
inline constexpr char ACC_BY_ID[] = "ACC:BY_ID";
inline constexpr char ACC_BY_USR[] = "ACC:BY_USR";
// STP
inline constexpr char STP_ID[] = "STP:ID";
inline constexpr char STP_NAME[] = "STP:NAME";
inline constexpr char STP_TPAR[] = "STP:TPAR";
inline constexpr char STP_PAR[] = "STP:PAR";
inline constexpr char STP_BY_ID[] = "STP:BY_ID";
// ID
inline constexpr char ID_NAME[] = "ID:NAME";
inline constexpr char ID_ID[] = "ID:ID";
inline constexpr char ID_BY_NAME[] = "ID:BY_NAME";
// STR
inline constexpr char STR_ID[] = "STR:ID";
inline constexpr char STR_LANG[] = "STR:LANG";
inline constexpr char STR_DATA[] = "STR:DATA";
inline constexpr char STR_BLOB[] = "STR:BLOB";
inline constexpr char STR_BY_ID[] = "STR:BY_ID";
inline constexpr char STR_BY_DATA[] = "STR:BY_DATA";
inline constexpr char STR_BY_AUTONUMBER[] = "STR:BY_AUTONUMBER";

}  // namespace kest::core
