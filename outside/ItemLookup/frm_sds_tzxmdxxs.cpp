/*
 * Shows a read-only table of the lines of one adjustment item from ZOVO_DM_TZXMMX for ii_ParamId
 * and the current year, ordered by xh then id. FormShow evaluates each line's Cal through
 * EvaluateBracketFormula for the current firm and year, and formatValue turns the result into
 * display text according to Datatype and DisFormat. A formula error appears in that line's value
 * cell while the other lines still fill. Any other std::exception stops the fill and is shown in a
 * message box.
 */
#include "frm_sds_tzxmdxxs.h"

#include "bracketformula.h"
#include "msgbox.h"
#include "queries.h"
#include "sharedglobals.h"
#include "amounts.h"
#include "typedfigure.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace core;

TFrm_Sds_TzXmDxXs::TFrm_Sds_TzXmDxXs(QWidget *parent) : TFrm_Sds_Base(parent)
{
    setObjectName(QStringLiteral("Frm_Sds_TzXmDxXs"));
    setWindowTitle(QStringLiteral("调整底稿"));
    resize(620, 420);
    auto *lay = new QVBoxLayout(this);
    DGMx = new QTableWidget(0, 2, this);
    DGMx->setObjectName(QStringLiteral("DGMx"));
    DGMx->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("金额")});
    DGMx->verticalHeader()->hide();
    DGMx->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DGMx->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DGMx->horizontalHeader()->resizeSection(1, 160);
    lay->addWidget(DGMx, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    lay->addWidget(close, 0, Qt::AlignRight);
}

QString TFrm_Sds_TzXmDxXs::formatValue(const QString &value, const QString &dataType, const QString &format,
                                      const QString &caption)
{
    const QString type = dataType.trimmed().toUpper();
    // Only a blank, FLOAT or NUMBER type is formatted. Any other type shows the evaluator's text
    // unchanged.
    if (!type.isEmpty() && type != QLatin1String("FLOAT") && type != QLatin1String("NUMBER"))
        return value;
    // A number line reads its value as every entry reads a figure; one that
    // is none shows why instead of a number it is not.
    QString problem;
    const std::optional<double> read = readFigure(caption, value, FigureKind::Amount, &problem);
    // A value that does not read as an amount shows readFigure's explanation, which names the
    // line's caption.
    if (!read)
        return problem;
    const double v = *read;
    const QLocale grouped(QLocale::English);
    const QString f = format.trimmed();
    // "1/100" shows a percentage, so 0.0525 becomes 5.25 followed by '%'.
    if (f == QLatin1String("1/100"))
        return fixedText(v * 100, 2) + QLatin1Char('%');
    // "1/1000" shows per mille, so 0.0025 becomes 2.50 followed by '‰'.
    if (f == QLatin1String("1/1000"))
        return fixedText(v * 1000, 2) + QStringLiteral("‰");
    const int dot = f.indexOf(QLatin1Char('.'));
    // The decimals are the characters after the dot. For "#,##0.00" the size is 8 and the dot is
    // at 5, giving 2. With no dot the result is 0, and an empty format gives 2.
    const int decimals = f.isEmpty() ? 2 : (dot < 0 ? 0 : int(f.size() - dot - 1));
    // A format containing a comma, or an empty format, passes the English locale, whose group
    // separator is a comma.
    if (f.contains(QLatin1Char(',')) || f.isEmpty())
        return fixedText(v, decimals, grouped);
    return fixedText(v, decimals);
}

void TFrm_Sds_TzXmDxXs::FormShow(QObject *sender)
{
    TFrm_Sds_Base::FormShow(sender);
    // Rows are cleared on each show, so showing the form again does not duplicate lines.
    DGMx->setRowCount(0);
    try {
        Dataset q;
        ADO_Open(q, QStringLiteral("select DisMc, Cal, Datatype, DisFormat from ZOVO_DM_TZXMMX "
                                   "where tzxmid = ? and ssnd = ? order by xh, id"),
                 {ii_ParamId, GISsnd});
        BracketFormulaContext ctx;
        ctx.nsrid = GVs_NsrID;
        ctx.ssnd = GISsnd;
        BracketFormulaOptions options;
        options.roundToCents = false;   // rates are shown to their own decimals
        for (q.first(); !q.eof(); q.next()) {
            const int row = DGMx->rowCount();
            DGMx->insertRow(row);
            DGMx->setItem(row, 0, new QTableWidgetItem(q.asString(QStringLiteral("DisMc"))));
            QString shown;
            const QString cal = q.asString(QStringLiteral("Cal"));
            try {
                // The one evaluator of the system's bracket formulas.
                shown = cal.trimmed().isEmpty() ? QString()
                                                : formatValue(EvaluateBracketFormula(cal, ctx, options), q.asString(QStringLiteral("Datatype")),
                                                              q.asString(QStringLiteral("DisFormat")), q.asString(QStringLiteral("DisMc")));
            } catch (const FormulaError &e) {
                shown = e.message();
            }
            auto *cell = new QTableWidgetItem(shown);
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            DGMx->setItem(row, 1, cell);
        }
    } catch (const std::exception &e) {
        // Rows added before the exception stay in the table.
        ShowMessageOK(QString::fromUtf8(e.what()));
    }
}
