// The sequencer page: both slots between sequence files, the editor and the board.
#include "EditorHarness.h"

#include <QFile>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// The controls of one slot's group, found by their names.
struct SlotControls {
    // Controls fills these pointers by position, so their order here must match its braces. The
    // four buttons share one type, and swapping two of them would still compile. The widgets
    // belong to the page, so a SlotControls must not outlive its editor.
    QGroupBox* group;
    QLineEdit* name;
    QProgressBar* gauge;
    QToolButton* load;
    QToolButton* save;
    QToolButton* get;
    QToolButton* set;
};

// Any slot other than 1 gives the controls of slot 2. The group boxes are not numbered after their
// slots: slot 1 is GroupBox8 and slot 2 is GroupBox6.
SlotControls Controls(EditorHarness& editor, int slot) {
    Ui::SequencerPage& page = editor.sequencer();
    if (slot == 1) {
        return {page.GroupBox8,   page.edSeq1Name, page.gaugeSeq1, page.btnLoadSeq1,
                page.btnSaveSeq1, page.btnGetSeq1, page.btnSetSeq1};
    }
    return {page.GroupBox6,   page.edSeq2Name, page.gaugeSeq2, page.btnLoadSeq2,
            page.btnSaveSeq2, page.btnGetSeq2, page.btnSetSeq2};
}

// Tests name the other slot as 3 - slot, so Number(3 - 1) is Two and Number(3 - 2) is One.
SlotNumber Number(int slot) {
    return slot == 1 ? SlotNumber::One : SlotNumber::Two;
}

// A sequence file or dump: the header with `command`, `dataBytes` data bytes, F7.
Bytes Sequence(std::uint8_t command, std::size_t dataBytes) {
    // The command is the fourth byte, which is why tests read it as dump[3] and replace it as
    // expected[3]. With the closing F7, the result is dataBytes + 5 bytes long: 512 data bytes
    // make 517.
    Bytes bytes{0xF0, 0x7D, 0x23, command};
    for (std::size_t i = 0; i < dataBytes; ++i) {
        // The values run from 0x00 to 0x6F and start again, so byte 112 is 0x00. They stay below
        // 0x80, as MIDI data bytes must, and none can be taken for the closing F7.
        bytes.push_back(static_cast<std::uint8_t>(i % 0x70));
    }
    bytes.push_back(0xF7);
    return bytes;
}

// A failed QVERIFY leaves only this helper: the test is marked as failed, but its caller runs on.
// The file is closed, and so flushed, when `file` goes out of scope, before the editor reads it.
void WriteFile(const QString& path, const Bytes& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// A file that cannot be opened gives the same empty result as an empty file, so it can only be
// told apart from a written one by comparing with non-empty content.
Bytes ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray content = file.readAll();
    return {content.begin(), content.end()};
}

// Fills the slot through its load button from a file in the Documents folder.
void Load(EditorHarness& editor, int slot, const QString& fileName) {
    // The choice has to be queued before the click, because the load button asks for its file
    // while the click is being handled. With the queue empty the dialog would count as cancelled.
    editor.dialogs.fileChoices.push_back(fileName);
    QTest::mouseClick(Controls(editor, slot).load, Qt::LeftButton);
}

const BoxRequest kNoInterface{"No MIDI interface selected.", "Error!"};

} // namespace

// Each test starts with a fresh EditorHarness, queues the user's answers in editor.dialogs and
// clicks the page's real buttons. It then checks the widgets, the form's slots, the recorded boxes
// and, where the board is involved, the messages it received. Nothing carries over from one test
// to the next.
class SequencerPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each test function once for each of these global rows, and once more for each
    // row of its own data. The load test with its four rows thus runs eight times. The column is
    // read with QFETCH_GLOBAL, not QFETCH.
    void initTestCase_data() {
        QTest::addColumn<int>("slot");
        QTest::newRow("slot 1") << 1;
        QTest::newRow("slot 2") << 2;
    }

    // Only the group's own position depends on the slot: the second group sits 208 pixels below
    // the first. The other rectangles are relative to the group, so the same numbers hold for both
    // slots.
    void groupsHoldTheirControlsInPlace() {
        QFETCH_GLOBAL(int, slot);
        EditorHarness editor;
        const SlotControls controls = Controls(editor, slot);
        QCOMPARE(controls.group->title(), QStringLiteral(" Sequence %1 ").arg(slot));
        QCOMPARE(controls.group->geometry(), QRect(24, slot == 1 ? 70 : 278, 734, 160));
        QVERIFY(controls.group->autoFillBackground());
        QCOMPARE(controls.group->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(controls.name->geometry(), QRect(24, 56, 689, 21));
        QVERIFY(controls.name->isReadOnly());
        QVERIFY(controls.name->text().isEmpty());
        QCOMPARE(controls.gauge->geometry(), QRect(24, 76, 689, 6));
        QCOMPARE(controls.gauge->maximum(), 100);
        QCOMPARE(controls.gauge->value(), 0);
        QVERIFY(!controls.gauge->isTextVisible());
        // The buttons differ only in x, tip and caption; the loop supplies the shared y of 96 and
        // the size of 25 by 25. The captions are separate labels in the group, not the buttons'
        // own text, and so they are looked up among the label texts.
        const struct {
            QToolButton* button;
            int x;
            const char* tip;
            const char* caption;
        } buttons[] = {{controls.load, 24, "Load from Disc", " File Open"},
                       {controls.save, 64, "Save to Disc", " File Save"},
                       {controls.get, 648, "Read from Halvorn", "Read Synth"},
                       {controls.set, 688, "Write to Halvorn", "Write Synth"}};
        QStringList captions;
        for (QLabel* label : controls.group->findChildren<QLabel*>()) {
            captions << label->text();
        }
        QVERIFY(captions.contains(QStringLiteral("Filename: ")));
        for (const auto& button : buttons) {
            QCOMPARE(button.button->geometry(), QRect(button.x, 96, 25, 25));
            QCOMPARE(button.button->toolTip(), QString::fromLatin1(button.tip));
            QVERIFY(button.button->autoRaise());
            QVERIFY(!button.button->icon().isNull());
            QVERIFY(captions.contains(QString::fromLatin1(button.caption)));
        }
    }

    // An empty BoxRequest stands for no box at all. The gauge is the length as a whole percentage
    // of 517 bytes: the full row has 512 + 5 = 517 and gives 100, the short one has 105, and 10500
    // / 517 is cut to 20. The two refused files leave it at 0. The commands 0x24 and 0x26 are both
    // accepted by either slot.
    void loadShowsTheNameWhateverTheReaderSays_data() {
        QTest::addColumn<Bytes>("content");
        QTest::addColumn<BoxRequest>("box");
        QTest::addColumn<int>("gauge");
        QTest::newRow("full") << Sequence(0x26, 512) << BoxRequest{} << 100;
        QTest::newRow("short") << Sequence(0x24, 100) << BoxRequest{} << 20;
        QTest::newRow("not F0") << Bytes{0x00, 0x7D}
                                << BoxRequest{"File does not start with 0xF0.", "File Open Error!"}
                                << 0;
        QTest::newRow("cut off") << Bytes{0xF0, 0x7D, 0x23, 0x24, 0x01}
                                 << BoxRequest{"Unexpected end of file.", "File Read Error!"} << 0;
    }

    void loadShowsTheNameWhateverTheReaderSays() {
        QFETCH_GLOBAL(int, slot);
        QFETCH(Bytes, content);
        QFETCH(BoxRequest, box);
        QFETCH(int, gauge);
        EditorHarness editor;
        const QString path = editor.documents.filePath(QStringLiteral("loaded.syx"));
        WriteFile(path, content);
        Load(editor, slot, path);

        const SlotControls controls = Controls(editor, slot);
        // The name is taken over even when the reader refuses the content, so the field alone does
        // not tell whether the slot holds a sequence.
        QCOMPARE(controls.name->text(), path);
        QCOMPARE(controls.gauge->value(), gauge);
        QCOMPARE(editor.dialogs.fileRequests.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.fileRequests[0].setup.title,
                 QStringLiteral("Open Sequence %1").arg(slot));
        if (box.text.isEmpty()) {
            QVERIFY(editor.dialogs.boxes.empty());
        } else {
            QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
            QCOMPARE(editor.dialogs.boxes[0].box, box);
            // The reader's error box comes while the load still has its busy cursor up, unlike the
            // boxes after a save or a board exchange. The cursor must still be gone once the click
            // has been handled.
            QVERIFY(editor.dialogs.boxes[0].busyCursor);
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // The other slot's controls are untouched.
        const SlotControls other = Controls(editor, 3 - slot);
        QVERIFY(other.name->text().isEmpty());
        QVERIFY(editor.form().sequenceSlots()[Number(3 - slot)].IsEmpty());
    }

    // A file that cannot be opened differs from one with bad content: the slot and the gauge keep
    // the earlier sequence and no box appears. Only the name field moves on to the missing file.
    void aNameThatCannotBeOpenedKeepsTheSlot() {
        QFETCH_GLOBAL(int, slot);
        EditorHarness editor;
        const QString good = editor.documents.filePath(QStringLiteral("good.syx"));
        WriteFile(good, Sequence(0x24, 200));
        Load(editor, slot, good);
        const QString missing = editor.documents.filePath(QStringLiteral("missing.syx"));
        Load(editor, slot, missing);
        QCOMPARE(Controls(editor, slot).name->text(), missing);
        // The slot still holds 200 data bytes plus 5 framing bytes, and 20500 / 517 is cut to 39.
        QCOMPARE(Controls(editor, slot).gauge->value(), 205 * 100 / 517);
        QCOMPARE(editor.form().sequenceSlots()[Number(slot)].length, 205);
        QVERIFY(editor.dialogs.boxes.empty());
    }

    // Load uses up the only queued choice, so the two later clicks are answered with Cancel. The
    // requests are then the good load at index 0, the cancelled load at 1 and the cancelled save
    // at 2. `before` is a copy, so it cannot change along with the form's slots.
    void cancelledDialogsChangeNothing() {
        QFETCH_GLOBAL(int, slot);
        EditorHarness editor;
        const QString good = editor.documents.filePath(QStringLiteral("good.syx"));
        WriteFile(good, Sequence(0x24, 10));
        Load(editor, slot, good);
        const SequenceSlots before = editor.form().sequenceSlots();
        const SlotControls controls = Controls(editor, slot);
        QTest::mouseClick(controls.load, Qt::LeftButton);
        QTest::mouseClick(controls.save, Qt::LeftButton);
        QCOMPARE(editor.dialogs.fileRequests.size(), std::size_t{3});
        QCOMPARE(editor.dialogs.fileRequests[2].setup.title,
                 QStringLiteral("Save Sequence %1").arg(slot));
        QCOMPARE(controls.name->text(), good);
        QCOMPARE(controls.gauge->value(), 14 * 100 / 517);
        QVERIFY(editor.form().sequenceSlots().slots == before.slots);
        QVERIFY(editor.dialogs.boxes.empty());
    }

    void saveWritesTheSlotsOwnCommandAndAsksBeforeOverwriting() {
        QFETCH_GLOBAL(int, slot);
        EditorHarness editor;
        const QString source = editor.documents.filePath(QStringLiteral("source.syx"));
        // Saved from the other slot: the load makes it this slot's.
        WriteFile(source, Sequence(slot == 1 ? 0x26 : 0x24, 30));
        Load(editor, slot, source);
        const SlotControls controls = Controls(editor, slot);
        // The saved file differs from the loaded one only in its command: slot 1 writes 0x24 and
        // slot 2 writes 0x26, whatever the source file said.
        const Bytes expected = Sequence(slot == 1 ? 0x24 : 0x26, 30);

        const QString target = editor.documents.filePath(QStringLiteral("target.syx"));
        editor.dialogs.fileChoices.push_back(target);
        QTest::mouseClick(controls.save, Qt::LeftButton);
        QVERIFY(editor.dialogs.boxes.empty());
        QCOMPARE(ReadFile(target), expected);
        QCOMPARE(controls.name->text(), target);

        // An existing file: Cancel keeps it, OK replaces it.
        WriteFile(target, Bytes{1, 2, 3});
        const BoxRequest question{"File already exists. Overwrite?", "Confirm Overwrite",
                                  QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel};
        editor.dialogs.fileChoices.push_back(target);
        // Only the first of the two overwrite questions gets a queued answer. The second save
        // finds the queue empty and is therefore answered with OK.
        editor.dialogs.answers.push_back(QMessageBox::Cancel);
        QTest::mouseClick(controls.save, Qt::LeftButton);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(ReadFile(target), (Bytes{1, 2, 3}));
        editor.dialogs.fileChoices.push_back(target);
        QTest::mouseClick(controls.save, Qt::LeftButton);
        QCOMPARE(ReadFile(target), expected);
        // Two questions came from two saves onto an existing file. The first save, to a new name,
        // asked nothing, and a save that succeeds shows no box of its own.
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{2});
        for (const auto& shown : editor.dialogs.boxes) {
            QCOMPARE(shown.box, question);
        }
    }

    // The slot is checked before a file name is asked for, so the refusal comes without any file
    // dialog.
    void saveRefusesAnEmptySlot() {
        QFETCH_GLOBAL(int, slot);
        EditorHarness editor;
        QTest::mouseClick(Controls(editor, slot).save, Qt::LeftButton);
        QVERIFY(editor.dialogs.fileRequests.empty());
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, (BoxRequest{"No sequence to save.", "Error!"}));
    }

    // A header-only slot (what a failed load leaves) may be saved but holds no message, and a
    // file that cannot be created takes nothing: either way the user is told.
    void aSaveThatWritesNothingSaysSo_data() {
        // The target is relative to the Documents folder. The second row loads a proper sequence
        // but names a folder that does not exist, so there the failure lies in creating the file
        // and not in the slot.
        QTest::addColumn<Bytes>("loaded");
        QTest::addColumn<QString>("target");
        QTest::newRow("header only") << Bytes{0xF0, 0x7D} << QStringLiteral("target.syx");
        QTest::newRow("no such folder")
            << Sequence(0x24, 8) << QStringLiteral("no-folder/target.syx");
    }

    void aSaveThatWritesNothingSaysSo() {
        QFETCH_GLOBAL(int, slot);
        QFETCH(Bytes, loaded);
        QFETCH(QString, target);
        EditorHarness editor;
        const QString source = editor.documents.filePath(QStringLiteral("source.syx"));
        WriteFile(source, loaded);
        Load(editor, slot, source);
        // The two-byte file makes the load show an error box of its own. Without this the count
        // below would be 2 for that row.
        editor.dialogs.boxes.clear();

        const QString path = editor.documents.filePath(target);
        editor.dialogs.fileChoices.push_back(path);
        QTest::mouseClick(Controls(editor, slot).save, Qt::LeftButton);
        QVERIFY(!QFile::exists(path));
        // As with a load, the field shows the chosen name even though no file came of it.
        QCOMPARE(Controls(editor, slot).name->text(), path);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{"Unable to write to " + path + ".", "Error!"}));
        QVERIFY(!editor.dialogs.boxes[0].busyCursor);
    }

    // The editor is not connected here. Both buttons must stop at the missing interface, and the
    // empty list at the end shows that neither sent anything first.
    void boardButtonsNeedAnInterface() {
        QFETCH_GLOBAL(int, slot);
        EditorHarness editor;
        QTest::mouseClick(Controls(editor, slot).get, Qt::LeftButton);
        QTest::mouseClick(Controls(editor, slot).set, Qt::LeftButton);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{2});
        QCOMPARE(editor.dialogs.boxes[0].box, kNoInterface);
        QCOMPARE(editor.dialogs.boxes[1].box, kNoInterface);
        QVERIFY(editor.takeReceived().empty());
    }

    void readFillsTheSlotAndLeavesTheNameEmpty() {
        QFETCH_GLOBAL(int, slot);
        EditorHarness editor;
        // The board's dumps carry 0x23 for slot 1 and 0x25 for slot 2, unlike the 0x24 and 0x26 of
        // files and writes. The request repeats the dump's command without data, so for slot 1 it
        // is F0 7D 23 23 F7.
        const Bytes dump = Sequence(slot == 1 ? 0x23 : 0x25, 512);
        editor.board.setSequence(slot, dump);
        const QString source = editor.documents.filePath(QStringLiteral("source.syx"));
        // A small sequence is loaded first so that there is something to clear: the name is
        // filled, and 13 bytes put the gauge at 1300 / 517, cut to 2. On an untouched page the
        // check during the exchange would pass without proving anything.
        WriteFile(source, Sequence(0x24, 8));
        Load(editor, slot, source);
        editor.connect();

        const SlotControls controls = Controls(editor, slot);
        const Bytes request{0xF0, 0x7D, 0x23, dump[3], 0xF7};
        // While the board is asked, the field and the gauge already show their cleared state.
        bool clearedDuringExchange = false;
        // The hook runs inside the click, just before the request goes out, and uses the locals by
        // reference. If no such request is sent it does not run, the flag stays false and the test
        // fails.
        editor.backend.actBeforeSysExStartingWith(request, [&] {
            clearedDuringExchange = controls.name->text().isEmpty() && controls.gauge->value() == 0;
        });
        QTest::mouseClick(controls.get, Qt::LeftButton);
        QVERIFY(clearedDuringExchange);
        QCOMPARE(editor.takeReceived(), std::vector<Bytes>{request});
        const SequenceSlot& filled = editor.form().sequenceSlots()[Number(slot)];
        // Only the 517 bytes of the dump are compared. The slot's data is passed without an end,
        // so it must be at least that long.
        QVERIFY(std::equal(dump.begin(), dump.end(), filled.data.begin()));
        QCOMPARE(controls.gauge->value(), 100);
        QVERIFY(controls.name->text().isEmpty());
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(
            editor.dialogs.boxes[0].box,
            (BoxRequest{QStringLiteral("Sequence %1 read successfully to local buffer.").arg(slot),
                        "Done!"}));
        QVERIFY(!editor.dialogs.boxes[0].busyCursor);
    }

    void aFailedReadClearsTheViewButKeepsTheSlot() {
        QFETCH_GLOBAL(int, slot);
        EditorHarness editor;
        const QString source = editor.documents.filePath(QStringLiteral("source.syx"));
        // The file already has the slot's own write command, so the later write must send exactly
        // these bytes and can be compared with them unchanged.
        const Bytes loaded = Sequence(slot == 1 ? 0x24 : 0x26, 40);
        WriteFile(source, loaded);
        Load(editor, slot, source);
        editor.connect();
        editor.board.setFaults({.silent = true});

        const SlotControls controls = Controls(editor, slot);
        QTest::mouseClick(controls.get, Qt::LeftButton);
        QVERIFY(controls.name->text().isEmpty());
        QCOMPARE(controls.gauge->value(), 0);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{QStringLiteral("Failure reading Sequence %1.").arg(slot), "Error!"}));

        // The slot still holds the file's sequence, and that is what a write sends.
        editor.board.setFaults({});
        // Drops whatever the failed read left in the record, so that the next comparison sees the
        // write alone.
        editor.takeReceived();
        QTest::mouseClick(controls.set, Qt::LeftButton);
        QCOMPARE(editor.takeReceived(), std::vector<Bytes>{loaded});
        // The first box is still the one about the failed read, hence back().
        QCOMPARE(editor.dialogs.boxes.back().box,
                 (BoxRequest{QStringLiteral("Sequence %1 written OK.").arg(slot), "Done!"}));
    }

    // Sending and succeeding are separate columns because a write can go out and still fail when
    // the board does not acknowledge it. The three-byte file has no complete message, so nothing
    // is sent although the board would answer.
    void writeSendsTheSlotAsItIs_data() {
        QTest::addColumn<Bytes>("loaded");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("acknowledged") << Sequence(0x24, 16) << true << true << true;
        QTest::newRow("no acknowledgement") << Sequence(0x24, 16) << false << true << false;
        QTest::newRow("header only") << Bytes{0xF0, 0x7D, 0x23} << true << false << false;
    }

    void writeSendsTheSlotAsItIs() {
        QFETCH_GLOBAL(int, slot);
        QFETCH(Bytes, loaded);
        QFETCH(bool, acknowledged);
        QFETCH(bool, sent);
        QFETCH(bool, succeeds);
        EditorHarness editor;
        const QString source = editor.documents.filePath(QStringLiteral("source.syx"));
        WriteFile(source, loaded);
        Load(editor, slot, source);
        editor.dialogs.boxes.clear();
        editor.connect();
        editor.board.setFaults({.noAcknowledgement = !acknowledged});

        QTest::mouseClick(Controls(editor, slot).set, Qt::LeftButton);
        const std::vector<Bytes> received = editor.takeReceived();
        QCOMPARE(received.size(), std::size_t(sent ? 1 : 0));
        // The guard also protects the index below: the header-only row has three bytes and no
        // expected[3]. Rows that are sent were saved as slot 1, so for slot 2 the 0x24 must have
        // become 0x26.
        if (sent) {
            Bytes expected = loaded;
            expected[3] = slot == 1 ? 0x24 : 0x26;
            QCOMPARE(received[0], expected);
        }
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        const BoxRequest outcome =
            succeeds
                ? BoxRequest{QStringLiteral("Sequence %1 written OK.").arg(slot), "Done!"}
                : BoxRequest{QStringLiteral("Failure writing Sequence %1.").arg(slot), "Error!"};
        QCOMPARE(editor.dialogs.boxes[0].box, outcome);
        QVERIFY(!editor.dialogs.boxes[0].busyCursor);
    }

    // The editor is connected first. Otherwise the box about the missing interface would come, and
    // the check for an empty slot would not be reached.
    void writeRefusesAnEmptySlot() {
        QFETCH_GLOBAL(int, slot);
        EditorHarness editor;
        editor.connect();
        QTest::mouseClick(Controls(editor, slot).set, Qt::LeftButton);
        QVERIFY(editor.takeReceived().empty());
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, (BoxRequest{"No sequence to download.", "Error!"}));
    }
};

QUORVANE_FORMS_TEST_MAIN(SequencerPageTest)
#include "SequencerPageTest.moc"
