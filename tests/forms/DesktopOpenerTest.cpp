// The desktop's opener program that hands the manuals to their application: its verdict comes
// later and never holds the window.
#include "EditorHarness.h"
#include "QtUserDialogs.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <memory>
#include <signal.h>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// A stand-in for the desktop's opener: a shell script in `folder` with the given body, which
// finds the file to open in "$1". No program at all when the body is empty.
DocumentOpener ScriptedOpener(const QTemporaryDir& folder, const QByteArray& body) {
    const QString path = folder.filePath(QStringLiteral("opener"));
    if (!body.isEmpty()) {
        QFile script(path);
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\n" + body + "\n");
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
    }
    return {path, {}};
}

// Whether the scripted opener has left the given mark, a file beside it.
bool OpenerMarked(const QTemporaryDir& folder, const char* mark) {
    return QFile::exists(folder.filePath(QStringLiteral("opener.") + QLatin1String(mark)));
}

// The process id that the scripted opener wrote beside it with `echo $$ > "$0.pid"`; 0 until
// then.
pid_t OpenerPid(const QTemporaryDir& folder) {
    QFile file(folder.filePath(QStringLiteral("opener.pid")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

// An empty file beside the program, where the Help menu looks for it.
QString PlaceDocument(const QTemporaryDir& programFolder, const QString& name) {
    const QString path = QDir(programFolder.path()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}
} // namespace

class DesktopOpenerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theDesktopsOpenerDecides_data() {
        QTest::addColumn<QByteArray>("opener"); // the script's body; empty for no program
        QTest::addColumn<bool>("taken");
        QTest::newRow("opened") << QByteArray(R"(printf '%s' "$1" > "$0.file")") << true;
        QTest::newRow("no application") << QByteArray("exit 3") << false;
        QTest::newRow("opener killed") << QByteArray("kill -9 $$") << false;
        QTest::newRow("no opener") << QByteArray() << false;
        // An opener that runs the viewer itself stays until the viewer closes; longer than the
        // window ever waited for it.
        QTest::newRow("viewer runs") << QByteArray(R"(sleep 3; touch "$0.ended")") << true;
    }

    void theDesktopsOpenerDecides() {
        QFETCH(QByteArray, opener);
        QFETCH(bool, taken);
        QTemporaryDir folder;
        // The name reaches the opener as it is, never through a shell.
        const QString document = PlaceDocument(folder, R"(it's a "manual" $(echo no); *.pdf)");
        QtUserDialogs dialogs(ScriptedOpener(folder, opener));
        std::vector<bool> verdicts;
        dialogs.openDocument(nullptr, document, [&](bool verdict) { verdicts.push_back(verdict); });
        // Returned without waiting: even an opener that ends at once is heard from only through
        // the event loop, and the slow one is still running.
        if (!opener.isEmpty()) {
            QVERIFY(verdicts.empty());
        }
        QVERIFY(!OpenerMarked(folder, "ended"));
        QTRY_VERIFY_WITH_TIMEOUT(!verdicts.empty(), 10000);
        QCOMPARE(verdicts, std::vector<bool>{taken}); // once, also for a crash
        if (QByteArray(QTest::currentDataTag()) == "opened") {
            QFile received(folder.filePath(QStringLiteral("opener.file")));
            QVERIFY(received.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(received.readAll()), document);
        }
    }

    void aVerdictNeverReachesAnOwnerThatHasGone() {
        QTemporaryDir folder;
        const QString document = PlaceDocument(folder, QStringLiteral("manual.pdf"));
        QtUserDialogs dialogs(ScriptedOpener(folder, R"(echo $$ > "$0.pid"; exit 3)"));
        auto owner = std::make_unique<QWidget>();
        bool heard = false;
        dialogs.openDocument(owner.get(), document, [&](bool) { heard = true; });
        owner.reset(); // before any verdict: that needs the event loop
        // Qt hands on an opener's end when it reaps the process: once the process is gone, that
        // has happened, or its notice is pending and comes no later than the next opener's.
        QTRY_VERIFY_WITH_TIMEOUT(OpenerPid(folder) != 0, 10000);
        const pid_t first = OpenerPid(folder);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(first, 0) != 0, 10000);
        QWidget stillThere;
        std::vector<bool> verdicts;
        dialogs.openDocument(&stillThere, document,
                             [&](bool verdict) { verdicts.push_back(verdict); });
        QTRY_COMPARE_WITH_TIMEOUT(verdicts, std::vector<bool>{false}, 10000);
        QVERIFY(!heard);
    }

    void theDialogsEndAnOpenerStillRunningWithoutAVerdict() {
        QTemporaryDir folder;
        const QString document = PlaceDocument(folder, QStringLiteral("manual.pdf"));
        QWidget owner;
        bool heard = false;
        pid_t opener = 0;
        {
            QtUserDialogs dialogs(ScriptedOpener(folder, R"(echo $$ > "$0.pid"; exec sleep 30)"));
            dialogs.openDocument(&owner, document, [&](bool) { heard = true; });
            QTRY_VERIFY_WITH_TIMEOUT((opener = OpenerPid(folder)) != 0, 10000);
        }
        QVERIFY(!heard);
        QCOMPARE(::kill(opener, 0), -1); // ended and reaped, not left behind
    }

    void aManualThatNoApplicationTakesShowsTheHelpBox() {
        QTemporaryDir folder;
        // A late refusal: the window goes on meanwhile, and the box comes once the opener ends.
        QtUserDialogs dialogs(ScriptedOpener(folder, R"(sleep 3; touch "$0.ended"; exit 3)"));
        sim::BoardSimulator board;
        LoopbackBackend loopback(board);
        QTemporaryDir documents;
        QTemporaryDir programFolder;
        EditorForms forms({loopback, dialogs, documents.path(), programFolder.path()});
        PlaceDocument(programFolder, QStringLiteral("HalvornQuorvane_CVInstall.pdf"));

        std::optional<BoxRequest> shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = BoxRequest{box->text(), box->windowTitle(), box->icon(),
                                   box->standardButtons()};
                box->accept();
            }
        });
        closer.start(10);
        forms.Form1.ui().CVDACInstallation1->trigger();
        QVERIFY(!shown.has_value());
        QVERIFY(!OpenerMarked(folder, "ended"));
        QTRY_VERIFY_WITH_TIMEOUT(shown.has_value(), 15000);
        closer.stop();
        QCOMPARE(*shown,
                 (BoxRequest{"ERROR: Could not find the file \"HalvornQuorvane_CVInstall.pdf\".",
                             "Help"}));
    }
};

QUORVANE_FORMS_TEST_MAIN(DesktopOpenerTest)
#include "DesktopOpenerTest.moc"
