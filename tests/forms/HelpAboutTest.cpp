// The Help menu's manuals and the About box.
#include "EditorHarness.h"
#include "ui_About.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <memory>

using namespace quorvane;
using namespace quorvane::testing;

// The tests drive the editor through its menu actions and read the outcome from the scripted
// dialogs, which record boxes, opened documents and modal runs instead of involving the desktop.
class HelpAboutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first column is the action's object name, by which the test finds it; the second is the
    // bare file name, which appears in the error text and is joined to the program folder.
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

    // One editor goes through three situations in turn, and its boxes accumulate: one after the
    // missing file, still one after a successful opening, two after the viewer fails.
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
        // An empty file is enough, because the editor has to find it but the scripted viewer does
        // not read it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The Documents folder holds no manual, so a lookup relative to the current folder would
        // fail here. The setting applies to the whole process and outlasts this test.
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

    void aboutBoxLayout() {
        EditorHarness editor;
        TAboutForm& about = editor.aboutForm();
        QCOMPARE(about.size(), QSize(412, 211));
        QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
        // The lookup result is used without a null check, so the name must be that of an existing
        // label.
        const auto texts = [&](const char* name) {
            return about.findChild<QLabel*>(QString::fromLatin1(name))->text();
        };
        QCOMPARE(texts("Label1"), QStringLiteral("Dravik Quorvane Editor"));
        QCOMPARE(texts("Label2"), QStringLiteral("Halvorn CPU Configurator"));
        QCOMPARE(texts("Label3"), QStringLiteral("Version 1.41"));
        auto* label1 = about.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label1->font().bold());
        // pixelSize() gives -1 for a font sized in points, so this also requires the size to be
        // set in pixels.
        QCOMPARE(label1->font().pixelSize(), 13);
        auto* picture = about.findChild<QLabel*>(QStringLiteral("Image1"));
        QCOMPARE(picture->pixmap().size(), QSize(182, 112));
        auto* ok = about.findChild<QPushButton*>(QStringLiteral("OK"));
        QCOMPARE(ok->geometry(), QRect(174, 176, 75, 25));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
    }

    // grab() renders the form without showing it. The image is 412 by 211, so its last column is
    // 411 and its last row 210; a frame one pixel in lies on columns 1 and 410 and rows 1 and 209.
    void aboutFrameIsBlackOnePixelInside() {
        EditorHarness editor;
        const QImage image = editor.aboutForm().grab().toImage();
        // Equal sizes mean that one image pixel is one widget pixel, which the coordinates below
        // depend on.
        QCOMPARE(image.size(), QSize(412, 211));
        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        for (int y : {5, 100, 205}) {
            QCOMPARE(image.pixel(0, y), white);
            QCOMPARE(image.pixel(1, y), black);
            QCOMPARE(image.pixel(410, y), black);
            QCOMPARE(image.pixel(411, y), white);
            // White directly inside the left line shows that it is one pixel thick.
            QCOMPARE(image.pixel(2, y), white);
        }
        for (int x : {5, 200, 405}) {
            QCOMPARE(image.pixel(x, 0), white);
            QCOMPARE(image.pixel(x, 1), black);
            QCOMPARE(image.pixel(x, 209), black);
            QCOMPARE(image.pixel(x, 210), white);
        }
    }

    // Key 0 stands for a mouse click; the other rows send that key to the button.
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
        // The callback acts as the user while the dialog is up. If a check in it fails, it returns
        // early, closed stays false and the final QVERIFY fails too.
        editor.dialogs.onModal = [&](QDialog& dialog) {
            QCOMPARE(&dialog, static_cast<QDialog*>(&editor.aboutForm()));
            dialog.activateWindow();
            // focusWidget() is null unless a window of the application is active, so the focus
            // check has to wait for activation.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OK"));
            QCOMPARE(QApplication::focusWidget(), ok);
            if (key == 0) {
                QTest::mouseClick(ok, Qt::LeftButton);
            } else {
                QTest::keyClick(ok, Qt::Key(key));
            }
            // Read inside the callback, right after the input, so it is the button itself that
            // must have hidden the dialog and accepted it.
            closed = !dialog.isVisible() && dialog.result() == QDialog::Accepted;
        };
        editor.ui().mnuAbout->trigger();
        QCOMPARE(editor.dialogs.modalRuns, 1);
        QVERIFY(closed);
    }
};

QUORVANE_FORMS_TEST_MAIN(HelpAboutTest)
#include "HelpAboutTest.moc"
