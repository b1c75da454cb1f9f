#pragma once
// The asset register's writes and the checks before them: the card's figures
// and their validation, a change record, a disposal's proportional share and
// the deletion of an asset. Each write is one transaction with its ids taken
// inside it; database errors are thrown (sqlsrv::DbError) after a rollback.
// Each write asks the change guard again inside its transaction and throws
// GuardRefused (assetguard.h), after the rollback, when it refuses.

#include "dmsds.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QVariant>
#include <QString>
#include <exception>
#include <optional>

namespace assets {

// Lives are whole years up to this many, periods whole months up to the
// months of that life: a longer life is a typing error, not an asset. The
// card states the ranges beside its fields.
inline constexpr int kLongestLife = 100;
inline constexpr int kMostMonths = kLongestLife * 12;

// The figures of a change record, or of an asset's state (the sums of its
// records with the codes of the latest).
struct AssetFigures {
    QString zcxldm;
    QString ljzjff = QStringLiteral("1");
    QString ljzjff_sf = QStringLiteral("1");
    QString gzldw, gzldw_sf;
    double sl = 0;
    double yz = 0, yz_sf = 0;
    double ljzj = 0, ljzj_sf = 0;
    double czl = 0, czl_sf = 0;
    double yjsynx = 0, yjsynx_sf = 0;
    double yzjqj = 0, yzjqj_sf = 0;
};

// What never varies by date.
struct AssetCard {
    int zcid = 0;
    QString zcbm, zcmc;
    QString zcdldm = QStringLiteral("1");
    QString ggxh, jldw, bz;
    QDate rzsj;
};

// A check that failed: the message, the card page (1 to 4) and the field to
// focus. A question asks the user whether to go on instead of stopping.
struct CheckFailure {
    QString message;
    int page = 1;
    QString field;
    bool question = false;
};

// The minimum tax life in years of a sub-class of class `assetClass` (its
// value in the class's code list: 6 fixed assets, 7 biological assets, 15
// intangibles, 8 long-term deferred expenses; 0 when it has none), the
// minima of 企业所得税法实施条例 arts. 60, 64, 67 and 70.
int minimumTaxLife(core::Connection *conn, const QString &assetClass, const QString &subclass);

// The card's checks of its own entries, in order (code, name, quantity, the
// figures of both sides, the minimum tax life of every class whose tax side
// counts its life in years), made on the figures as the save stores them.
// `minTaxLife` is that of the sub-class.
std::optional<CheckFailure> checkCard(const AssetCard &card, const AssetFigures &f, int minTaxLife);

// Another asset of the firm with the same code (trimmed, letters in either
// case), or with the same name; `exceptZcid` is left out.
bool codeTaken(core::Connection *conn, int nsrid, const QString &code, int exceptZcid);
bool nameTaken(core::Connection *conn, int nsrid, const QString &name, int exceptZcid);

// The checks of a change's after values: state plus differences. `taxMethod`
// is the tax method chosen for the change.
std::optional<CheckFailure> checkChange(const AssetFigures &state, const AssetFigures &diff,
                                        const QString &taxMethod);
// The tax life after a change against the minimum that applies now
// (`minTaxLife` of the state's sub-class), as the card holds a new asset to
// it. A state stored under that minimum (entered before it applied) is
// corrected by the change itself: the message says by how much. A life of 0
// (no further depreciation) is left alone; an intangible is asked about as on
// the card (see contractLifeNote).
std::optional<CheckFailure> checkChangedTaxLife(const AssetCard &card, const AssetFigures &state, const AssetFigures &diff,
                                                const QString &taxMethod, int minTaxLife);

// An intangible whose useful life is fixed by law or contract may be
// amortised over that life although it is shorter than the minimum
// (企业所得税法实施条例 第六十七条). The card asks, and a Yes records this
// note in the asset's remark (bz); a remark holding the note for that life
// is not asked again.
QString contractLifeNote(qint64 years);

// The start of depreciation: the entry date less the periods already
// depreciated (a month end clamps). For a workload book method those are
// units of work, not months, and the entry date itself is the start.
QDate depreciationStart(const QDate &entry, const AssetFigures &latest);

// A disposal's share of one amount: current ÷ quantity × (−disposed), to cents.
double disposalShare(double current, double quantity, double disposed);

// The current state of an asset (empty optional when there is none).
std::optional<AssetFigures> currentState(core::Connection *conn, int zcid);
std::optional<AssetCard> loadCard(core::Connection *conn, int zcid);

// Writes a new asset and its addition record; answers its zcid.
int saveNewAsset(core::Connection *conn, int nsrid, const AssetCard &card, const AssetFigures &f);
// What an edit of an asset started from: the card and figures as the card
// read them, and which of their fields (by column name: "zcbm", "rzsj",
// "yz_sf", ...) the user changed since.
struct AssetEditBase {
    AssetCard card;
    AssetFigures figures;
    QSet<QString> changed;
};

// A field the user changed that another workstation has stored otherwise
// since the card read it: its column name, what is stored and what the user entered.
struct FieldConflict {
    QString field;
    QVariant stored;
    QVariant entered;
};
// Thrown by saveEditedAsset, after the rollback, with every such field and
// the card and figures as stored now (the base of a save that overwrites them).
struct EditConflict : std::exception {
    const char *what() const noexcept override { return "asset edited elsewhere"; }
    QList<FieldConflict> fields;
    AssetCard card;
    AssetFigures figures;
};

// The fields of a card and its figures by column name (dates as QDate).
QVariantHash editFields(const AssetCard &card, const AssetFigures &f);

// Rewrites the card and its addition record (allowed only while that is its
// only record). With `base`, against what is stored now: a field changed
// only elsewhere since the card read it keeps what is stored, and a field
// the user changed that was changed elsewhere too, to another value, throws
// EditConflict instead of writing anything.
void saveEditedAsset(core::Connection *conn, int nsrid, const AssetCard &card, const AssetFigures &f,
                     const AssetEditBase *base = nullptr);
// What a change was entered against: the state the card showed (its after
// values are that state plus the differences), and the state and remark
// that what is stored is compared with: as the card read them, or as stored
// when the user chose to overwrite.
struct ChangeBase {
    AssetFigures shown;
    AssetFigures state;
    QString remark;
};
// Writes a change record of the differences; the state's codes and periods are
// copied, the tax method and units are those given. Answers the record id.
// `remark`, when given, replaces the card's remark in the same transaction.
// With `base`, against the state stored now: what the card shows after the
// change ("变动后", the state read plus the difference) is what it stores. A
// field the card left as read that another workstation changed since keeps
// what is stored; a field changed on both to another value throws
// EditConflict (fields "yz", "ljzj_sf", "ljzjff_sf", "gzldw", "bz", ... with
// both after values; the state and card as stored now) and writes nothing.
int saveChange(core::Connection *conn, int zcid, const QDate &date, const QString &reason,
               const AssetFigures &diff, const QString &taxMethod, const QString &gzldw, const QString &gzldw_sf,
               const std::optional<QString> &remark = std::nullopt, const ChangeBase *base = nullptr);
// Writes the disposal of `disposed` units out of `quantity`, the quantity the
// dialog read; the amounts disposed are the share of the state stored now.
// When another workstation changed the quantity since, what is left after
// this disposal (quantity - disposed) is compared with what is stored: the
// same, and nothing is written (answers 0); otherwise EditConflict (field
// "sl", what is stored and what would be left; the state stored now) and
// nothing is written. Answers the record id.
int saveDisposal(core::Connection *conn, int zcid, const QDate &date, const QString &reason, double quantity,
                 double disposed);
// Deletes the asset's change records, its card and its workloads.
void deleteAsset(core::Connection *conn, int zcid);
// The same inside the caller's write transaction.
void deleteAssetInTransaction(core::Connection *conn, int zcid);

// "Login year with today's month and day", as a valid date also on
// 29 February of a year without it (then 28 February).
QDate defaultDateInYear(int year);

} // namespace assets
