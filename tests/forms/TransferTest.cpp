// Reading the main settings from the board and writing them to it.
#include "EditorHarness.h"
#include "ParameterRequests.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// The numbers in the order in which the form asks for and writes them. Tests compare whole message
// lists built from this one, so a changed order fails just as a missing number does, and 17 has to
// stay last for the version and failure tests.
const std::vector<std::uint8_t> kAllParameters{2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
const std::vector<std::uint8_t> kBeforeNotePriority{2, 3, 4, 5, 6, 7, 8, 9, 10};

std::vector<Bytes> ReadRequests(const std::vector<std::uint8_t>& parameters) {
    std::vector<Bytes> requests;
    for (std::uint8_t parameter : parameters) {
        requests.push_back(ReadRequest(parameter));
    }
    return requests;
}

sim::BoardConfig BoardWithVersion(const std::string& version) {
    sim::BoardConfig config;
    // The prefix is twelve characters long, so a four-character version such as 1.40 fills the
    // sixteen characters of an identity and sits at its end.
    config.identity = "QUORVANE FW " + version;
    return config;
}

// Board values that differ from the editor's defaults in every field.
void LoadBoard(sim::BoardSimulator& board) {
    // Some bytes lie outside the editor's range and show what a read keeps: 0x1F (31) for
    // parameter 6 ends as channel 16, its low four bits, 15, plus one; 0xFF for parameter 8 ends
    // as 127, its low seven bits; 0x06 for parameter 17 ends as 2, its low two bits.
    const std::pair<std::uint8_t, std::uint8_t> values[] = {
        {2, 0x01}, {3, 0x01}, {4, 0x00}, {5, 0x00},  {6, 0x1F},
        {7, 0x05}, {8, 0xFF}, {9, 0x01}, {10, 0x01}, {17, 0x06}};
    for (const auto& [parameter, value] : values) {
        board.setParameter(parameter, value);
    }
}

// What the editor holds after reading the board that LoadBoard set up.
DeviceSettings BoardValuesRead() {
    return {.MidiChannel = 16,
            .MidiDelay = 127,
            .ArpGateTime = 0,
            .ArpEndNotes = 1,
            .ArpDownMode = 1,
            .SequenceTie = 0,
            .SequenceStopMode = 1,
            .ClockStartMode = 1,
            .MidiClockRate = 5,
            .NotePriority = 2};
}

const BoxRequest kReadOk{"All values successfully received.", "Data Read OK!"};
const BoxRequest kReadFailed{"One or more values not read.", "Error!"};

} // namespace

// Qt runs the private slots as tests and first calls a slot with the _data suffix to supply the
// rows for its namesake. The tests build their own EditorHarness, so settings, recorded boxes and
// board traffic do not carry over from one to the next.
class TransferTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without connect() both buttons must stop at an error box: nothing reaches the board and the
    // record keeps its defaults.
    void withoutLinkNothingIsSent() {
        EditorHarness editor;
        QTest::mouseClick(editor.ui().btnGetEESettings, Qt::LeftButton);
        QTest::mouseClick(editor.ui().btnSetEESettings, Qt::LeftButton);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{2});
        for (const auto& shown : editor.dialogs.boxes) {
            QCOMPARE(shown.box, (BoxRequest{"No MIDI interface selected.", "Error!"}));
            QVERIFY(!shown.busyCursor);
        }
        QVERIFY(editor.takeReceived().empty());
        QCOMPARE(editor.form().deviceSettings(), DeviceSettings{});
    }

    void readStoresTheBoardsValuesAndShowsThem() {
        EditorHarness editor;
        LoadBoard(editor.board);
        editor.connect();
        QTest::mouseClick(editor.ui().btnGetEESettings, Qt::LeftButton);
        QCOMPARE(editor.takeReceived(), ReadRequests(kAllParameters));
        QCOMPARE(editor.form().deviceSettings(), BoardValuesRead());
        QCOMPARE(editor.ui().edMidiChannel->text(), QStringLiteral("16"));
        QCOMPARE(editor.ui().tbarMidiDelay->value(), 127);
        QCOMPARE(editor.ui().tbarMidiDelay->toolTip(), QStringLiteral("127"));
        QCOMPARE(editor.ui().lblMidiClockRate->text(),
                 QStringLiteral("12 Clocks/Quarter Note - 1/8 note"));
        QVERIFY(editor.ui().rbPriorityLow->isChecked());
        QVERIFY(editor.ui().rbSeqTieDisabled->isChecked());
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, kReadOk);
        QVERIFY(!editor.dialogs.boxes[0].busyCursor);
    }

    void notePriorityNeedsFirmware140_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("withPriority");
        // The rows are named after the version number in decimal: 0x13F is 319 and 0x140 is 320.
        // The question mark is ASCII 0x3F, whose low four bits give the F, so this is the highest
        // version still below 1.40.
        QTest::newRow("319") << "1.3?" << false;
        QTest::newRow("320") << "1.40" << true;
    }

    void notePriorityNeedsFirmware140() {
        QFETCH(QString, version);
        QFETCH(bool, withPriority);
        EditorHarness editor(BoardWithVersion(version.toStdString()));
        LoadBoard(editor.board);
        editor.connect();
        QCOMPARE(editor.form().link().FirmwareVersion(), withPriority ? 0x140 : 0x13F);

        QTest::mouseClick(editor.ui().btnGetEESettings, Qt::LeftButton);
        const auto& parameters = withPriority ? kAllParameters : kBeforeNotePriority;
        QCOMPARE(editor.takeReceived(), ReadRequests(parameters));
        QCOMPARE(editor.form().deviceSettings().NotePriority, std::uint8_t(withPriority ? 2 : 0));

        QTest::mouseClick(editor.ui().btnSetEESettings, Qt::LeftButton);
        // The earlier takeReceived() call has already removed the read requests, so this list
        // holds only the writes.
        const std::vector<Bytes> writes = editor.takeReceived();
        QCOMPARE(writes.size(), parameters.size());
        // Index 4 of a write message is the parameter number, behind F0 7D 23 22, so the last
        // write is for 17 or, on the older firmware, for 10.
        QCOMPARE(writes.back()[4], parameters.back());
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{2});
        QCOMPARE(editor.dialogs.boxes[0].box, kReadOk);
        QCOMPARE(editor.dialogs.boxes[1].box,
                 (BoxRequest{"All values successfully written.", "Data Send OK!"}));
    }

    void aFailedRequestStopsStoringButNotAsking_data() {
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("storedSteps");
        // storedSteps counts the parameters asked for before the failing one: 2, 3, 4 and 5 come
        // before 6, and nine numbers come before 17.
        QTest::newRow("parameter 6") << 6 << 4;
        QTest::newRow("last parameter") << 17 << 9;
    }

    void aFailedRequestStopsStoringButNotAsking() {
        QFETCH(int, failing);
        QFETCH(int, storedSteps);
        EditorHarness editor;
        LoadBoard(editor.board);
        editor.connect();
        // The request is dropped on its way, so the board neither logs nor answers it and the read
        // of that one parameter fails.
        editor.backend.dropSysExStartingWith(ReadRequest(std::uint8_t(failing)));
        QTest::mouseClick(editor.ui().btnGetEESettings, Qt::LeftButton);

        std::vector<std::uint8_t> reached = kAllParameters;
        std::erase(reached, std::uint8_t(failing));
        QCOMPARE(editor.takeReceived(), ReadRequests(reached));

        // The steps before the failure hold the board's values, all later ones their own.
        const DeviceSettings board = BoardValuesRead();
        DeviceSettings expected;
        // Fields in request order, from parameter 2 to parameter 10. NotePriority has no entry
        // because no row stores ten steps; a row with storedSteps above nine would index past the
        // end.
        std::uint8_t DeviceSettings::*const order[] = {
            &DeviceSettings::ClockStartMode,  &DeviceSettings::ArpEndNotes,
            &DeviceSettings::ArpGateTime,     &DeviceSettings::SequenceTie,
            &DeviceSettings::MidiChannel,     &DeviceSettings::MidiClockRate,
            &DeviceSettings::MidiDelay,       &DeviceSettings::ArpDownMode,
            &DeviceSettings::SequenceStopMode};
        for (int step = 0; step < storedSteps; ++step) {
            expected.*order[step] = board.*order[step];
        }
        QCOMPARE(editor.form().deviceSettings(), expected);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, kReadFailed);
    }

    void writeSendsTheRecordWithTheChannelFromZero_data() {
        QTest::addColumn<int>("channel");
        // The record counts channels from 1 and the board from 0, so 16 goes out as 15 and 1 as 0,
        // the two ends of the range.
        QTest::newRow("channel 16") << 16;
        QTest::newRow("channel 1") << 1;
    }

    void writeSendsTheRecordWithTheChannelFromZero() {
        QFETCH(int, channel);
        EditorHarness editor;
        editor.connect();
        // This refers to the form's own record, so the assignments below need no widget. Comparing
        // it later with the copy in before shows that lowering the channel for sending leaves the
        // record alone.
        DeviceSettings& settings = editor.form().deviceSettings();
        settings = BoardValuesRead();
        settings.MidiChannel = std::uint8_t(channel);
        const DeviceSettings before = settings;

        QTest::mouseClick(editor.ui().btnSetEESettings, Qt::LeftButton);
        const std::vector<Bytes> expected{WriteRequest(2, 1),
                                          WriteRequest(3, 1),
                                          WriteRequest(4, 0),
                                          WriteRequest(5, 0),
                                          WriteRequest(6, std::uint8_t(channel - 1)),
                                          WriteRequest(7, 5),
                                          WriteRequest(8, 127),
                                          WriteRequest(9, 1),
                                          WriteRequest(10, 1),
                                          WriteRequest(17, 2)};
        QCOMPARE(editor.takeReceived(), expected);
        QCOMPARE(editor.board.parameter(6), std::uint8_t(channel - 1));
        QCOMPARE(settings, before);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{"All values successfully written.", "Data Send OK!"}));
        QVERIFY(!editor.dialogs.boxes[0].busyCursor);
    }

    // A write that gets no acknowledgement does not end the sequence: the ten messages still go
    // out, and the failures end in a single error box.
    void writeWithoutAcknowledgementsStillSendsEverything() {
        EditorHarness editor;
        editor.connect();
        editor.board.setFaults({.noAcknowledgement = true});
        QTest::mouseClick(editor.ui().btnSetEESettings, Qt::LeftButton);
        QCOMPARE(editor.takeReceived().size(), kAllParameters.size());
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{"One or more values not written.", "Error!"}));
    }
};

QUORVANE_FORMS_TEST_MAIN(TransferTest)
#include "TransferTest.moc"
