#pragma once
// The small "please wait" box shown around long work on the user-interface
// thread: borderless, on top, four pictures shown in turn every 300 ms and one
// line of text. Each package that shows one derives its own class from this
// and gives it its instance name and its line (prefix + task name + suffix).

#include "corekit_export.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace core {

// The property that marks an object (and what it owns) whose timers and close
// requests go on while the program waits for a database (see the shell's
// waitQuietly): set on every progress window, whose pictures take turns.
inline constexpr char kRunsDuringWaits[] = "taxdeskRunsDuringWaits";

class COREKIT_EXPORT ProgressWindow : public QDialog {
    Q_OBJECT
public:
    ProgressWindow(const QString &instanceName, const QString &prefix, const QString &suffix,
                   QWidget *parent = nullptr);

    // Part of the line between prefix and suffix; set before showing.
    QString taskName;

    QString text() const;
    // The picture shown, 0 to 3.
    int frame() const { return m_count; }
    QTimer *timer() const { return m_timer; }

    // The four pictures of the animation (an hourglass turning), 48 x 48.
    static QPixmap picture(int index);

    // Adds a row under the line, once: a note at its left (see setNote) and
    // a button at its right (a wait that may be stopped); the window grows
    // to hold it. The button is the caller's to connect.
    QPushButton *addButtonRow(const QString &buttonText);
    QPushButton *button() const { return m_button; }
    void setNote(const QString &note);
    QString note() const;

public slots:
    // Shows the next picture.
    void tick();

protected:
    void showEvent(QShowEvent *event) override;
    // Escape on a window whose wait takes input leaves it up: the wait goes
    // on until it ends or its button stops it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_prefix;
    QString m_suffix;
    QFrame *m_panel = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_button = nullptr;
    QLabel *m_pictures[4] = {};
    QTimer *m_timer = nullptr;
    int m_count = 0;
};

} // namespace core
