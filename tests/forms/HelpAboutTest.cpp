// The Help menu's manuals and the About box.
#include "EditorHarness.h"
#include "QtUserDialogs.h"
#include "ui_About.h"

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

class HelpAboutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manualsOpenFromTheProgramFolder_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("document");
        QTest::newRow("user") << "mnuUserManual"
                              << "HalvornQuorvane_User.pdf";
        QTest::newRow("install") << "mnuInstallManual"
                                 << "HalvornQuorvane_Install.pdf";
        QTest::newRow("cv") << "CVDACInstallation1"
                            << "HalvornQuorvane_CVInstall.pdf";
    }

    void manualsOpenFromTheProgramFolder() {
        QFETCH(QString, item);
        QFETCH(QString, document);
        EditorHarness editor;
        auto* action = editor.form().findChild<QAction*>(item);
        QVERIFY(action != nullptr);
        const BoxRequest missing{"ERROR: Could not find the file \"" + document + "\".", "Help"};

        // Missing: the box, and the viewer is not asked.
        action->trigger();
        QVERIFY(editor.dialogs.openedDocuments.empty());
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, missing);

        // Present, whatever the current folder: handed to the viewer.
        const QString path = QDir(editor.programFolder.path()).filePath(document);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QDir::setCurrent(editor.documents.path());
        action->trigger();
        QCOMPARE(editor.dialogs.openedDocuments, std::vector<QString>{path});
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});

        // Present, but no viewer takes it: the same box.
        editor.dialogs.viewerSucceeds = false;
        action->trigger();
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{2});
        QCOMPARE(editor.dialogs.boxes[1].box, missing);
    }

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

    void aboutBoxLayout() {
        EditorHarness editor;
        TAboutForm& about = editor.aboutForm();
        QCOMPARE(about.size(), QSize(412, 211));
        QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
        const auto texts = [&](const char* name) {
            return about.findChild<QLabel*>(QString::fromLatin1(name))->text();
        };
        QCOMPARE(texts("Label1"), QStringLiteral("Dravik Quorvane Editor"));
        QCOMPARE(texts("Label2"), QStringLiteral("Halvorn CPU Configurator"));
        QCOMPARE(texts("Label3"), QStringLiteral("Version 1.41"));
        auto* label1 = about.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label1->font().bold());
        QCOMPARE(label1->font().pixelSize(), 13);
        auto* picture = about.findChild<QLabel*>(QStringLiteral("Image1"));
        QCOMPARE(picture->pixmap().size(), QSize(182, 112));
        auto* ok = about.findChild<QPushButton*>(QStringLiteral("OK"));
        QCOMPARE(ok->geometry(), QRect(174, 176, 75, 25));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
    }

    void aboutFrameIsBlackOnePixelInside() {
        EditorHarness editor;
        const QImage image = editor.aboutForm().grab().toImage();
        QCOMPARE(image.size(), QSize(412, 211));
        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        for (int y : {5, 100, 205}) {
            QCOMPARE(image.pixel(0, y), white);
            QCOMPARE(image.pixel(1, y), black);
            QCOMPARE(image.pixel(410, y), black);
            QCOMPARE(image.pixel(411, y), white);
            QCOMPARE(image.pixel(2, y), white);
        }
        for (int x : {5, 200, 405}) {
            QCOMPARE(image.pixel(x, 0), white);
            QCOMPARE(image.pixel(x, 1), black);
            QCOMPARE(image.pixel(x, 209), black);
            QCOMPARE(image.pixel(x, 210), white);
        }
    }

    void aboutShowsModallyAndOkCloses_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("click") << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }

    void aboutShowsModallyAndOkCloses() {
        QFETCH(int, key);
        EditorHarness editor;
        bool closed = false;
        editor.dialogs.onModal = [&](QDialog& dialog) {
            QCOMPARE(&dialog, static_cast<QDialog*>(&editor.aboutForm()));
            dialog.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OK"));
            QCOMPARE(QApplication::focusWidget(), ok);
            if (key == 0) {
                QTest::mouseClick(ok, Qt::LeftButton);
            } else {
                QTest::keyClick(ok, Qt::Key(key));
            }
            closed = !dialog.isVisible() && dialog.result() == QDialog::Accepted;
        };
        editor.ui().mnuAbout->trigger();
        QCOMPARE(editor.dialogs.modalRuns, 1);
        QVERIFY(closed);
    }
};

QUORVANE_FORMS_TEST_MAIN(HelpAboutTest)
#include "HelpAboutTest.moc"
