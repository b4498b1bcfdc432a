// The firmware page: loading an upgrade file, writing it to the bootloader with the progress
// window up, and the two service buttons.
#include "EditorHarness.h"

#include <QFile>
#include <QFontInfo>
#include <QTimer>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// Three firmware data messages, back to back, as an upgrade file holds them.
const std::vector<Bytes> kMessages{{0xF0, 0x00, 0x21, 0x01, 0x10, 0x20, 0xF7},
                                   {0xF0, 0x00, 0x21, 0x02, 0x30, 0xF7},
                                   {0xF0, 0x00, 0x21, 0x03, 0x40, 0x50, 0x60, 0xF7}};

// The messages go out back to back with nothing between them, so kMessages becomes a file of 7 + 6
// + 8 = 21 bytes. The file lives in the harness's temporary Documents folder and is closed when
// this function returns, so the bytes are on disk before the editor opens it.
QString WriteUpgradeFile(EditorHarness& editor, const QString& name,
                         const std::vector<Bytes>& messages) {
    const QString path = editor.documents.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        for (const Bytes& message : messages) {
            file.write(reinterpret_cast<const char*>(message.data()), qint64(message.size()));
        }
    }
    return path;
}

// The choice must be queued before the click, because the click handler runs to its end inside
// mouseClick and takes its answer from the scripted dialogs. A click with no choice queued counts
// as a cancelled dialog.
void Load(EditorHarness& editor, const QString& path) {
    editor.dialogs.fileChoices.push_back(path);
    QTest::mouseClick(editor.firmware().btnLoadFirmware, Qt::LeftButton);
}

// A connected editor, a board in its bootloader and the three messages loaded.
struct ReadyToUpload {
    // Loading needs no link, so it can come first. The bootloader comes after connect(), so the
    // identity exchange that opens the link takes place with the board in its ordinary mode.
    ReadyToUpload() {
        Load(editor, WriteUpgradeFile(editor, QStringLiteral("upgrade.syx"), kMessages));
        editor.connect();
        editor.board.enterBootloader();
    }
    EditorHarness editor;
};

// The whole upload, including its closing message box, runs inside this click. Callers can
// therefore check the board, the boxes and the progress window as soon as it returns.
void Write(EditorHarness& editor) {
    QTest::mouseClick(editor.firmware().btnWriteFirmare, Qt::LeftButton);
}

// The trailing space belongs to the expected text; trimming it would make the comparison fail.
const BoxRequest kSuccess{"Success! ", "Upgrade Complete", QMessageBox::Information};
const BoxRequest kBurnFailed{"Burn failed. Did you enable bootloader?", "Download Fail!",
                             QMessageBox::Warning};
const BoxRequest kNoAcknowledge{"No acknowledge from keyboard. Did you enable bootloader?",
                                "Download Fail?", QMessageBox::Warning};
// No icon is given here, so the comparison uses the default that BoxRequest carries.
const BoxRequest kNoInterface{"No MIDI interface selected.", "Error!"};

// Builds the five-byte system exclusive message that carries one command: Command(8) is F0 7D 23
// 08 F7. The same bytes serve as the expected traffic and as the prefix by which the backend picks
// a message to drop.
Bytes Command(std::uint8_t command) {
    return {0xF0, 0x7D, 0x23, command, 0xF7};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own EditorHarness, so folders, board, recorded boxes
// and loaded image start afresh and the tests do not depend on their order.
class FirmwarePageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageHoldsItsControlsInPlace() {
        EditorHarness editor;
        Ui::FirmwarePage& p = editor.firmware();
        QCOMPARE(p.GroupBox10->title(), QStringLiteral(" Firmware Upgrade File "));
        QCOMPARE(p.GroupBox10->geometry(), QRect(24, 70, 734, 299));
        // Positions are relative to each control's parent, and captions are compared exactly,
        // including their leading and trailing spaces. The loop below can read only labels and
        // push buttons, so a control of another kind needs its own branch there.
        const struct {
            QWidget* widget;
            QPoint at;
            const char* text;
        } controls[] = {
            {p.btnLaunchBootloader, {536, 19}, "Launch Bootloader via MIDI*"},
            {p.btnFactoryReset, {536, 50}, "     Factory Reset via MIDI**"},
            {p.Label22, {24, 64}, "Instructions: "},
            {p.Label18,
             {40, 85},
             "1. Open your firmware upgrade .SYX file from disc using the \"Load from Disc\" "
             "button.  "},
            {p.Label19,
             {40, 105},
             "2. Place the Halvorn keyboard into Bootloader mode: Power-on while holding top two "
             "keys down.  (Or try button above v1.30+ only*).  "},
            {p.Label20, {40, 125}, "3. Choose your MIDI Interface from the Menu.  "},
            {p.Label21,
             {40, 145},
             "4. Click on the \"Write to Halvorn\" button and wait until the update completes. "},
            {p.Label43,
             {40, 165},
             "5. It is recommended to perform a \"3-key factory reset\" after firmware update.  "
             "(Or "
             "try above button v1.32+ only**)"},
            {p.Label16, {24, 202}, "Filename: "},
            {p.btnLoadFirmware, {92, 257}, "    Load from Disc"},
            {p.btnWriteFirmare, {478, 257}, "    &Write to Halvorn"},
        };
        // The page is laid out for Tahoma, which every Windows has. Qt's offscreen platform under
        // Wine sees only the fonts of its font folder, which lack it, so the texts' widths are
        // measured there in another face and say nothing about the page.
        const bool designedFace =
#ifdef Q_OS_WIN
            QFontInfo(p.Label22->font()).family() == QLatin1String("Tahoma");
#else
            // Other platforms are not probed for the font: the width checks run there whatever
            // face is in use.
            true;
#endif
        for (const auto& control : controls) {
            QCOMPARE(control.widget->pos(), control.at);
            // The cast gives null for a button, and that null both selects the button's text() and
            // later leaves the button out of the text width check.
            const auto* label = qobject_cast<QLabel*>(control.widget);
            const QString text = label != nullptr
                                     ? label->text()
                                     : qobject_cast<QPushButton*>(control.widget)->text();
            QCOMPARE(text, QString::fromUtf8(control.text));
            // The whole text fits: nothing is cut off at the group's edge.
            QVERIFY2(control.widget->geometry().right() < p.GroupBox10->width(),
                     control.widget->objectName().toLatin1());
            // Buttons are held only to the edge check above. For example, btnWriteFirmare starts
            // at 478 and is 162 wide, so its right() is 639, inside the group's 734.
            if (label != nullptr && designedFace) {
                QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->width(),
                         control.widget->objectName().toLatin1());
            }
        }
        for (QPushButton* button : {p.btnLaunchBootloader, p.btnFactoryReset}) {
            QCOMPARE(button->size(), QSize(177, 25));
            QVERIFY(!button->icon().isNull());
        }
        QCOMPARE(p.btnLoadFirmware->size(), QSize(162, 25));
        QCOMPARE(p.btnWriteFirmare->size(), QSize(162, 25));
        // With no image loaded there is nothing to write, so the button starts disabled even
        // though it is the default button.
        QVERIFY(!p.btnWriteFirmare->isEnabled());
        QVERIFY(p.btnWriteFirmare->isDefault());
        QCOMPARE(p.btnWriteFirmare->shortcut(), QKeySequence(Qt::ALT | Qt::Key_W));
        QCOMPARE(p.edFirmware->geometry(), QRect(24, 218, 689, 21));
        QVERIFY(p.edFirmware->isReadOnly());
        QVERIFY(p.edFirmware->text().isEmpty());
        // QSKIP leaves the test function, so it stands last: by now the other checks have run, and
        // the result still reports that the widths went unmeasured.
        if (!designedFace) {
            QSKIP("The labels' text widths were not checked: Tahoma, the face the page is laid "
                  "out for, is missing.");
        }
    }

    // The bar has the same 408 by 27 size as the window and starts at its corner, so it covers the
    // window completely. The form exists from the start but stays hidden until an upload shows it.
    void progressWindowIsABorderlessBar() {
        EditorHarness editor;
        TfrmProgress& progress = editor.progressForm();
        QVERIFY(progress.isHidden());
        QCOMPARE(progress.size(), QSize(408, 27));
        QVERIFY(progress.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(progress.ui().ProgressBar1->geometry(), QRect(0, 0, 408, 27));
        QCOMPARE(progress.ui().ProgressBar1->minimum(), 0);
    }

    void loadTakesAnExistingFileOnly() {
        EditorHarness editor;
        Ui::FirmwarePage& p = editor.firmware();
        // Cancelled, and a name that does not exist: nothing happens, nothing is said.
        QTest::mouseClick(p.btnLoadFirmware, Qt::LeftButton);
        Load(editor, editor.documents.filePath(QStringLiteral("missing.syx")));
        QVERIFY(p.edFirmware->text().isEmpty());
        QVERIFY(!p.btnWriteFirmare->isEnabled());
        QVERIFY(!editor.form().firmwareImage().IsHeld());
        // Both clicks did open the file dialog, so the unchanged page comes from how the answers
        // were handled and not from a button that did nothing.
        QCOMPARE(editor.dialogs.fileRequests.size(), std::size_t{2});
        QCOMPARE(editor.dialogs.fileRequests[0].setup.title,
                 QStringLiteral("Open Firmware Upgrade File"));
        QVERIFY(editor.dialogs.boxes.empty());

        const QString good = WriteUpgradeFile(editor, QStringLiteral("good.syx"), kMessages);
        Load(editor, good);
        QCOMPARE(p.edFirmware->text(), good);
        QVERIFY(p.btnWriteFirmare->isEnabled());
        // The three messages count as four blocks, so this figure must not be read as the number
        // of messages. The progress bar's expected maximum in the upload test rests on the same
        // image.
        QCOMPARE(editor.form().firmwareImage().BlockCount(), 4);
        QVERIFY(editor.dialogs.boxes.empty());
    }

    // A rejected file drops the image held before: the write button goes off with it.
    void aRejectedFileLeavesNothingToWrite() {
        // The bad file is framed by F0 and F7 just like the good one, so framing alone does not
        // make a file acceptable. The good file is loaded first so that there is an image to lose.
        EditorHarness editor;
        Ui::FirmwarePage& p = editor.firmware();
        const QString good = WriteUpgradeFile(editor, QStringLiteral("good.syx"), kMessages);
        Load(editor, good);
        Load(editor,
             WriteUpgradeFile(editor, QStringLiteral("bad.syx"), {{0xF0, 0x7D, 0x23, 0xF7}}));
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{"Wrong file type.", "Download Fail!", QMessageBox::Warning}));
        // The field keeps the earlier path although its image is gone. Whether something can be
        // written is told by IsHeld() and the button, not by this text.
        QCOMPARE(p.edFirmware->text(), good);
        QVERIFY(!editor.form().firmwareImage().IsHeld());
        QVERIFY(!p.btnWriteFirmare->isEnabled());
    }

    // Loading enables the button without a link, so the click gets as far as the interface check.
    // The refusal must come before the progress window shows and before a byte reaches the board.
    void writeNeedsAnInterface() {
        EditorHarness editor;
        Load(editor, WriteUpgradeFile(editor, QStringLiteral("good.syx"), kMessages));
        Write(editor);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, kNoInterface);
        QVERIFY(editor.progressForm().isHidden());
        QVERIFY(editor.takeReceived().empty());
    }

    // The file is loaded once and written twice, which shows that an upload leaves the held image
    // intact. Boxes accumulate over the runs, hence the count equal to run, while the board's
    // firmware messages must be just the three of the current run.
    void writeSendsEveryMessageAndCanBeRepeated() {
        ReadyToUpload ready;
        EditorHarness& editor = ready.editor;
        for (int run = 1; run <= 2; ++run) {
            Write(editor);
            QCOMPARE(editor.board.firmwareMessages(), kMessages);
            QCOMPARE(editor.dialogs.boxes.size(), std::size_t(run));
            QCOMPARE(editor.dialogs.boxes.back().box, kSuccess);
            // The recorded box remembers the cursor at the moment it was shown, so the busy cursor
            // has to be restored before the success message and not after it.
            QVERIFY(!editor.dialogs.boxes.back().busyCursor);
            QVERIFY(editor.progressForm().isHidden());
            // Three messages of four blocks: the bar stands at 3 of 5.
            QCOMPARE(editor.progressForm().ui().ProgressBar1->maximum(), 5);
            QCOMPARE(editor.progressForm().ui().ProgressBar1->value(), 3);
            // Puts the board back in its bootloader for the next pass, as ReadyToUpload did for
            // the first.
            editor.board.enterBootloader();
        }
    }

    // A zero timer is queued before the write, so its callback fires in the middle of the upload
    // and tries each way of interfering: a second write, a load, the MIDI menu and closing the
    // window. The form is really shown first because the callback compares frame positions and
    // tries to close it.
    void theWindowTakesNoInputWhileUploading() {
        ReadyToUpload ready;
        EditorHarness& editor = ready.editor;
        TForm1& form = editor.form();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        editor.ui().PageControl1->setCurrentWidget(editor.ui().TabFirmware);
        bool ranDuringUpload = false;
        // Runs while the upload lets the window's pending events run.
        QTimer::singleShot(0, &form, [&] {
            // Set before the checks, since a failing QVERIFY returns from the lambda only. Without
            // this flag the test could pass with the callback never having run in time.
            ranDuringUpload = true;
            TfrmProgress& progress = editor.progressForm();
            QVERIFY(progress.isVisible());
            QVERIFY(progress.isEnabled());
            QCOMPARE(progress.frameGeometry().center(), form.frameGeometry().center());
            QVERIFY(QApplication::overrideCursor() != nullptr);
            QTest::mouseClick(editor.firmware().btnWriteFirmare, Qt::LeftButton);
            QTest::mouseClick(editor.firmware().btnLoadFirmware, Qt::LeftButton);
            editor.ui().mnuMIDIInterface->trigger();
            // close() returns false when the window refuses, which keeps the form and its link
            // alive under the running upload.
            QVERIFY(!form.close());
        });
        Write(editor);
        QVERIFY(ranDuringUpload);
        QVERIFY(editor.dialogs.fileRequests.size() == 1); // the load before the upload
        QCOMPARE(editor.dialogs.modalRuns, 1);            // the connection before the upload
        QCOMPARE(editor.board.firmwareMessages(), kMessages);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, kSuccess);
        QVERIFY(form.isVisible());
        QVERIFY(form.firmwareImage().IsHeld());
        QVERIFY(form.link().IsMidiOpen());
        // The lock must be lifted once the upload ends; otherwise the editor would stay unusable
        // after a successful write.
        QVERIFY(form.centralWidget()->isEnabled());
        QVERIFY(form.menuBar()->isEnabled());
    }

    void aMissingAcknowledgementStopsTheUpload() {
        ReadyToUpload ready;
        EditorHarness& editor = ready.editor;
        // The board stops acknowledging from the second message on.
        editor.backend.actBeforeSysExStartingWith(
            kMessages[1], [&] { editor.board.setFaults({.noAcknowledgement = true}); });
        Write(editor);
        QCOMPARE(editor.board.firmwareMessages(), (std::vector<Bytes>{kMessages[0], kMessages[1]}));
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, kNoAcknowledge);
        QVERIFY(editor.progressForm().isHidden());
        QVERIFY(editor.form().centralWidget()->isEnabled());
    }

    void aSilentBoardFailsTheBurn() {
        ReadyToUpload ready;
        EditorHarness& editor = ready.editor;
        // Silence is set only after the constructor has connected, because opening the link needs
        // the board's identity reply. The very first message then goes unanswered, which calls for
        // a different box than a missing acknowledgement later in the upload.
        editor.board.setFaults({.silent = true});
        Write(editor);
        QCOMPARE(editor.board.firmwareMessages(), std::vector<Bytes>{kMessages[0]});
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, kBurnFailed);
        QVERIFY(editor.progressForm().isHidden());
    }

    // Each row names the button, the command to lose on the way, the messages that should still
    // arrive and the error text. Losing 4 leaves only Command(9) on the board. Losing 8 leaves
    // nothing, which proves that the reset is not attempted after an unacknowledged command, since
    // a reset would have got through.
    void serviceButtonsSendTheirCommandThenReset_data() {
        QTest::addColumn<bool>("bootloader"); // else the factory reset
        QTest::addColumn<int>("dropped");     // the command the board never sees, 0 for none
        QTest::addColumn<std::vector<Bytes>>("sent");
        QTest::addColumn<QString>("failure");
        QTest::newRow("bootloader")
            << true << 0 << std::vector<Bytes>{Command(8), Command(4)} << QString();
        QTest::newRow("factory reset")
            << false << 0 << std::vector<Bytes>{Command(9), Command(4)} << QString();
        QTest::newRow("reset not acknowledged")
            << false << 4 << std::vector<Bytes>{Command(9)} << "Quorvane did not reset.";
        QTest::newRow("command not acknowledged")
            << true << 8 << std::vector<Bytes>{} << "Quorvane did not acknowledge command .";
    }

    void serviceButtonsSendTheirCommandThenReset() {
        QFETCH(bool, bootloader);
        QFETCH(int, dropped);
        QFETCH(std::vector<Bytes>, sent);
        QFETCH(QString, failure);
        EditorHarness editor;
        editor.connect();
        // The drop is armed after connect(), so it affects only the traffic caused by the button.
        if (dropped != 0) {
            editor.backend.dropSysExStartingWith(Command(std::uint8_t(dropped)));
        }
        Ui::FirmwarePage& p = editor.firmware();
        QTest::mouseClick(bootloader ? p.btnLaunchBootloader : p.btnFactoryReset, Qt::LeftButton);
        // takeReceived() waits for the board to go idle, so the bootloader state read next is
        // settled. That state is expected only when the launch command was not lost: for the last
        // row, true && false gives false.
        QCOMPARE(editor.takeReceived(), sent);
        QCOMPARE(editor.board.inBootloader(), bootloader && dropped == 0);
        if (failure.isEmpty()) {
            QVERIFY(editor.dialogs.boxes.empty());
        } else {
            QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
            QCOMPARE(editor.dialogs.boxes[0].box, (BoxRequest{failure, "Error!"}));
        }
    }

    // Both buttons are clicked without a link, and each must show its own box; the count of two
    // rules out one of them staying silent.
    void serviceButtonsNeedAnInterface() {
        EditorHarness editor;
        QTest::mouseClick(editor.firmware().btnLaunchBootloader, Qt::LeftButton);
        QTest::mouseClick(editor.firmware().btnFactoryReset, Qt::LeftButton);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{2});
        for (const auto& shown : editor.dialogs.boxes) {
            QCOMPARE(shown.box, kNoInterface);
        }
        QVERIFY(editor.takeReceived().empty());
    }
};

// The class is declared in a source file, so its generated moc code has to be included here, after
// the class definition.
QUORVANE_FORMS_TEST_MAIN(FirmwarePageTest)
#include "FirmwarePageTest.moc"
