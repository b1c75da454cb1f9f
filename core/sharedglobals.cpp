#include "sharedglobals.h"

namespace core {

int GISsnd = 0;
int GVs_NsrID = 0;
QString GVs_NsrSbh;
QString GVs_NsrMc;
int GVs_Sykjzk = 0;
int GVs_Isyj = 0;
int GVs_Yj_nd = 0;
int GVs_Yj_Jd = 0;
QString GVs_Yj_SSQR;
QString GVs_Yj_SSZR;
bool GVb_Dlpd = false;

QString GVs_Bpllist[kBplSlots];
QLibrary *GVh_BplModule[kBplSlots] = {};
QString GVs_Bpl_Path = QStringLiteral("bpl/");

// Every year database built from our catalogue reports this version; the 2008
// database's fixed version "1.020090722" is the same text.
const QString GCs_version_DB = QStringLiteral("1.020090722");
const QString GCs_version_progam = QStringLiteral("1.0.0");
const QString GCs_version_progam_nb = QStringLiteral("TaxDesk 1.0.0 (2008版)");

void resetLoginState()
{
    GISsnd = 0;
    GVs_NsrID = 0;
    GVs_NsrSbh.clear();
    GVs_NsrMc.clear();
    GVs_Sykjzk = 0;
    GVs_Isyj = 0;
    GVs_Yj_nd = 0;
    GVs_Yj_Jd = 0;
    GVs_Yj_SSQR.clear();
    GVs_Yj_SSZR.clear();
    GVb_Dlpd = false;
}

} // namespace core
