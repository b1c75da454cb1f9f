#pragma once
// The pattern every home board follows: on the left the tax payable and the
// tax-service links, on the right the board's title, the panel PMain with its
// picture buttons PMainI1.. (each with a highlighted twin PMainI11.. that
// carries the link) and a strip of text links LLink1... Showing the board binds
// the link rows of its kind (is_ParamStr) to the twins and links by name.
// Compiled into each board package.

#include "baseform.h"
#include "boardkit.h"

#include <QStringList>
#include <QVector>

namespace hub {

struct BoardDesign {
    QString title;
    QStringList buttons;   // captions of PMainI1..
    QList<int> symbols;    // their pictures
    QStringList links;     // captions of LLink1..
};

class HomeBoard : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit HomeBoard(const BoardDesign &design, QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    // Controls by number, from 1.
    PictureButton *button(int k) const { return m_buttons.value(k - 1); }
    PictureButton *twin(int k) const { return m_twins.value(k - 1); }
    LinkLabel *link(int k) const { return m_links.value(k - 1); }
    QLabel *linkIcon(int k) const { return m_linkIcons.value(k - 1); }
    int buttonCount() const { return int(m_buttons.size()); }
    // The board's link rows (qCon).
    const QVector<LinkRow> &qCon() const { return m_qCon; }

    QLabel *LDhtYnseValue = nullptr;
    QLabel *titleLabel = nullptr;
    QWidget *PMain = nullptr;

public slots:
    void linkClicked(int id);
    // Shows buttons 1..n and hides their twins (as moving over the panel does).
    void restoreButtons();

protected:
    // Lays the board out for the accounting standard (only the adjustments board does).
    virtual void layoutByStandard() {}
    // A button that the current layout leaves out.
    virtual bool buttonLeftOut(int k) const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QVector<PictureButton *> m_buttons;
    QVector<PictureButton *> m_twins;
    QVector<LinkLabel *> m_links;
    QVector<QLabel *> m_linkIcons;
    QVector<LinkRow> m_qCon;
};

} // namespace hub
