#pragma once
// The login state shared by every module of the process, the module loader's
// tables and the version texts. CoreKit is one shared library, so every
// package that links it sees this one instance.

#include "corekit_export.h"

#include <QLibrary>
#include <QString>

namespace core {

// Login state (start values: zero, empty, false).
COREKIT_EXPORT extern int GISsnd;              // settlement year
COREKIT_EXPORT extern int GVs_NsrID;           // firm id
COREKIT_EXPORT extern QString GVs_NsrSbh;      // taxpayer number
COREKIT_EXPORT extern QString GVs_NsrMc;       // firm name
COREKIT_EXPORT extern int GVs_Sykjzk;          // accounting standard, 1 or 2
COREKIT_EXPORT extern int GVs_Isyj;            // 0 annual settlement, 1 quarterly, 2 monthly prepayment
COREKIT_EXPORT extern int GVs_Yj_nd;           // prepayment year
COREKIT_EXPORT extern int GVs_Yj_Jd;           // quarter 1 to 4; 0 when monthly
COREKIT_EXPORT extern QString GVs_Yj_SSQR;     // first day of the prepayment period, yyyy-MM-dd
COREKIT_EXPORT extern QString GVs_Yj_SSZR;     // last day of the prepayment period, yyyy-MM-dd
COREKIT_EXPORT extern bool GVb_Dlpd;           // a login has succeeded; never reset

// The module loader's table: 101 slots.
inline constexpr int kBplSlots = 101;
COREKIT_EXPORT extern QString GVs_Bpllist[kBplSlots];
COREKIT_EXPORT extern QLibrary *GVh_BplModule[kBplSlots];
// Folder of the module packages, put in front of every package file name;
// relative to the program folder unless absolute.
COREKIT_EXPORT extern QString GVs_Bpl_Path;

// Version texts.
COREKIT_EXPORT extern const QString GCs_version_DB;          // what the year databases must report
COREKIT_EXPORT extern const QString GCs_version_progam;
COREKIT_EXPORT extern const QString GCs_version_progam_nb;

// Puts the login state back to its start values (used by tests).
COREKIT_EXPORT void resetLoginState();

} // namespace core
