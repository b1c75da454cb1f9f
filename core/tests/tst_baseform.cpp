// The base form's show and destroy handlers: when the window system restores a
// form, and however a form is deleted.

#include "baseform.h"
#include "formregistry.h"
#include "testkit.h"

#include <QPointer>
#include <QShowEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

using namespace core;

namespace {
// What reached the probe's handlers; the marker shows that the whole form was
// still there when FormDestroy ran.
QStringList g_log;

class TFrmProbeLife : public TFrm_Sds_Base {
    Q_OBJECT
public:
    using TFrm_Sds_Base::TFrm_Sds_Base;
    ~TFrmProbeLife() override { m_marker.clear(); }

    void FormShow(QObject *sender) override
    {
        TFrm_Sds_Base::FormShow(sender);
        ++shown;
    }
    void FormDestroy(QObject *sender) override
    {
        TFrm_Sds_Base::FormDestroy(sender);
        g_log << QStringLiteral("destroy:") + m_marker;
    }

    int shown = 0;

private:
    QString m_marker = QStringLiteral("whole");
};
} // namespace

class TestBaseForm : public QObject {
    Q_OBJECT

private slots:
    void init() { g_log.clear(); }

    void restoringAWindowDoesNotShowItAnew_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("minimised and restored") << "restore";
        QTest::newRow("show event from the window system") << "spontaneous";
    }
    void restoringAWindowDoesNotShowItAnew()
    {
        QFETCH(QString, how);
        std::unique_ptr<TFrmProbeLife> form(newForm<TFrmProbeLife>());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->shown, 1);
        if (how == QLatin1String("restore")) {
            form->showMinimized();
            QCoreApplication::processEvents();
            form->showNormal();
            QCoreApplication::processEvents();
        } else {
            QShowEvent e;
            QSpontaneKeyEvent::setSpontaneous(&e);
            QApplication::instance()->notify(form.get(), &e);
        }
        QCOMPARE(form->shown, 1);
        // Showing it again on purpose still runs the handler.
        form->hide();
        form->show();
        QCOMPARE(form->shown, 2);
        form->FormShow(nullptr);
        QCOMPARE(form->shown, 3);
    }

    void formDestroyRunsOnceHoweverTheFormGoes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("madeByProgram");
        QTest::newRow("freeForm") << "free" << true;
        QTest::newRow("delete") << "delete" << true;
        QTest::newRow("deleteLater") << "later" << true;
        QTest::newRow("parent deleted") << "parent" << true;
        QTest::newRow("closed, deletes itself on close") << "close" << true;
        QTest::newRow("made by the class registry, delete") << "registry" << true;
        QTest::newRow("made directly, freeForm") << "free" << false;
        QTest::newRow("made directly, deleteLater") << "later" << false;
        QTest::newRow("made directly, parent deleted") << "parent" << false;
        QTest::newRow("made directly, closed") << "close" << false;
    }
    void formDestroyRunsOnceHoweverTheFormGoes()
    {
        QFETCH(QString, how);
        QFETCH(bool, madeByProgram);
        auto *parent = new QWidget;
        TFrm_Sds_Base *form = nullptr;
        if (how == QLatin1String("registry")) {
            RegisterFormClass(QStringLiteral("TFrmProbeLife"), [] { return static_cast<QObject *>(newForm<TFrmProbeLife>()); });
            form = qobject_cast<TFrm_Sds_Base *>(FormRegistry::instance().create(QStringLiteral("TFrmProbeLife")));
            UnRegisterFormClass(QStringLiteral("TFrmProbeLife"));
            how = QStringLiteral("delete");
        } else if (how == QLatin1String("parent")) {
            form = madeByProgram ? newForm<TFrmProbeLife>(parent) : new TFrmProbeLife(parent);
        } else {
            form = madeByProgram ? newForm<TFrmProbeLife>() : new TFrmProbeLife();
        }
        QVERIFY(form);
        QPointer<TFrm_Sds_Base> alive(form);

        if (how == QLatin1String("free")) {
            freeForm(form);
        } else if (how == QLatin1String("delete")) {
            delete form;
        } else if (how == QLatin1String("later")) {
            form->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else if (how == QLatin1String("parent")) {
            delete parent;
            parent = nullptr;
        } else if (how == QLatin1String("close")) {
            form->setAttribute(Qt::WA_DeleteOnClose);
            form->show();
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(g_log, QStringList{QStringLiteral("destroy:whole")});
        delete parent;
    }

    void aFormMovedIntoAHostGoesWithIt()
    {
        auto *host = new QWidget;
        auto *form = new TFrmProbeLife();
        form->setParent(host);
        auto *other = new QWidget;
        form->setParent(other);   // moved on: only its present host takes it along
        delete host;
        QVERIFY(g_log.isEmpty());
        delete other;
        QCOMPARE(g_log, QStringList{QStringLiteral("destroy:whole")});
    }
};

QTEST_MAIN(TestBaseForm)
#include "tst_baseform.moc"
