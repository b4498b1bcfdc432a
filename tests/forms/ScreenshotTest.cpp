// Pictures of the editor's windows for the README and the user manual, written into the folder
// named by QUORVANE_SCREENSHOT_DIR (the build folder's "screenshots" when unset).
#include "EditorHarness.h"

#include <QDir>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

QString ScreenshotFolder() {
    const QString named = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    return named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
}

void Save(QWidget& widget, const QString& name) {
    const QString path = QDir(ScreenshotFolder()).filePath(name + QStringLiteral(".png"));
    const QPixmap picture = widget.grab();
    QVERIFY(picture.save(path));
    QCOMPARE(QImage(path).size(), widget.size());
}

} // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDir().mkpath(ScreenshotFolder())); }

    void pagesOfTheConnectedEditor() {
        EditorHarness editor;
        editor.form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor.form()));
        editor.connect();
        // The sequencer page with both sequences fetched from the board.
        QTest::mouseClick(editor.sequencer().btnGetSeq1, Qt::LeftButton);
        QTest::mouseClick(editor.sequencer().btnGetSeq2, Qt::LeftButton);
        const char* names[] = {"page-main", "page-sequencer", "page-cv-dac", "page-firmware"};
        for (int page = 0; page < 4; ++page) {
            editor.ui().PageControl1->setCurrentIndex(page);
            Save(editor.form(), names[page]);
        }
    }

    void dialogs() {
        EditorHarness editor;
        editor.dialogs.onModal = [](QDialog& dialog) { Save(dialog, "interface-dialog"); };
        editor.form().mnuMIDIInterfaceClick();
        Save(editor.aboutForm(), "about-box");
    }
};

QUORVANE_FORMS_TEST_MAIN(ScreenshotTest)
#include "ScreenshotTest.moc"
