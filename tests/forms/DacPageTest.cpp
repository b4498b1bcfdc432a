// The CV/DAC page's DAC assignments: five radio groups and the pitch-bend range, read from the
// board and written to it with the conflict check.
#include "EditorHarness.h"
#include "ParameterRequests.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// What the page shows: per group 1..4 for the selected DAC, 0 for OFF, -1 for nothing.
std::vector<int> Shown(EditorHarness& editor) {
    std::vector<int> shown;
    for (const auto& group : DacGroups(editor)) {
        int value = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i]->isChecked()) {
                // Index 4 is the OFF button and maps to 0, while indexes 0 to 3 map to DAC1 to
                // DAC4, so index 2 gives 3. The -1 survives only if no button in the group is
                // checked.
                value = i == 4 ? 0 : int(i) + 1;
            }
        }
        shown.push_back(value);
    }
    return shown;
}

// Selects per group 1..4 or 0 for OFF, as the user's clicks would.
void Select(EditorHarness& editor, const std::vector<int>& values) {
    const auto groups = DacGroups(editor);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The inverse of the mapping in Shown: 0 picks index 4, the OFF button, and 3 picks index
        // 2. Values must lie in 0..4, since nothing here checks the index.
        QRadioButton* button = groups[i][values[i] == 0 ? 4 : std::size_t(values[i] - 1)];
        // The click lands near the left edge, on the indicator. A radio button reacts only over
        // its indicator and label, so the centre of a wide button could miss.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
}

// Lists the record's fields in the same group order as Shown and Select, so the three can be
// compared with one another directly.
std::vector<int> Fields(const DeviceSettings& s) {
    return {s.PitchbendDac, s.ModWheelDac, s.VelocityDac, s.Manual1Dac, s.Manual2Dac};
}

// The parameters in the order both buttons exchange them: pitch bend, range, the other four.
const std::uint8_t kOrder[] = {12, 11, 13, 14, 15, 16};

// Takes the DACs in group order and slips the range into second place to line up with kOrder. For
// {4, 3, 2, 1, 0} and range 5, the writes are 12=4, 11=5, 13=3, 14=2, 15=1, 16=0.
std::vector<Bytes> Writes(const std::vector<int>& dacs, int range) {
    const int values[] = {dacs[0], range, dacs[1], dacs[2], dacs[3], dacs[4]};
    std::vector<Bytes> writes;
    for (std::size_t i = 0; i < 6; ++i) {
        writes.push_back(WriteRequest(kOrder[i], std::uint8_t(values[i])));
    }
    return writes;
}

// In group order: pitch bend on DAC1, mod wheel on DAC2, velocity OFF, manual 1 on DAC3, manual 2
// OFF. A new editor starts with these in both its record and its page, and many checks below rely
// on that to see that nothing changed.
const std::vector<int> kDefaults{1, 2, 0, 3, 0};

} // namespace

// Each test that drives the page builds its own EditorHarness, so no selection, record or board
// value carries over. Qt Test pairs a slot ending in _data with the test of the same name and runs
// that test once per row.
class DacPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageShowsItsGroupsNotesAndButtons() {
        EditorHarness editor;
        Ui::CvDacPage& page = editor.cv();
        const char* captions[] = {"DAC1 (Osc1/2)", "DAC2 (Cutoff)", "DAC3 (Res)", "DAC4 (n/c)",
                                  "OFF"};
        const int tags[] = {1, 2, 3, 4, 0};
        const struct {
            QGroupBox* box;
            const char* title;
            int bold; // index of the board default's button
        } groups[] = {{page.GroupBoxPitchbend, " Pitchbend ", 0},
                      {page.GroupBoxModWheel, " Mod Wheel/LFO2 ", 1},
                      {page.GroupBoxVelocity, " Key Velocity ", 4},
                      {page.GroupBoxManual1, " Manual Control 1 ", 2},
                      {page.GroupBoxManual2, " Manual Control 2 ", 4}};
        const auto buttons = DacGroups(editor);
        for (std::size_t g = 0; g < 5; ++g) {
            QCOMPARE(groups[g].box->title(), QString::fromLatin1(groups[g].title));
            for (std::size_t i = 0; i < 5; ++i) {
                // Checking the parent also proves that DacGroups returns the groups in the order
                // of the table above, which Shown, Select and Fields depend on.
                QCOMPARE(buttons[g][i]->parentWidget(), groups[g].box);
                QCOMPARE(buttons[g][i]->text(), QString::fromLatin1(captions[i]));
                QCOMPARE(buttons[g][i]->property("tag").toInt(), tags[i]);
                // Exactly one button per group is bold. The bold indexes 0, 1, 4, 2, 4 stand for
                // the same assignments as kDefaults.
                QCOMPARE(buttons[g][i]->font().bold(), int(i) == groups[g].bold);
            }
        }
        QCOMPARE(Shown(editor), kDefaults);
        QCOMPARE(page.spinPitchbendRange->minimum(), 0);
        QCOMPARE(page.spinPitchbendRange->maximum(), 5);
        QCOMPARE(page.spinPitchbendRange->value(), 2);
        QCOMPARE(page.spinPitchbendRange->parentWidget(), page.GroupBoxPitchbend);
        QCOMPARE(page.lblPitchbendRange->text(), QStringLiteral("Range (Semitones): "));
        QCOMPARE(page.lblMasterTune->text(),
                 QStringLiteral("Halvorn Master Tune must be adjusted "
                                "\ndown by the pitch bend range amount."));
        QCOMPARE(page.lblBoldNote->text(), QStringLiteral("Bold Items are Quorvane defaults "));
        QCOMPARE(page.lblSavedNote->text(),
                 QStringLiteral("DAC assignments and PB Range are programmed (saved). "));
        QCOMPARE(page.lblLiveNote->text(),
                 QStringLiteral("Continuous Controllers are \"live\" (not saved)."));
        QCOMPARE(page.btnGetDacSettings->text(), QStringLiteral("   &Read DAC Assignments"));
        QCOMPARE(page.btnGetDacSettings->toolTip(),
                 QStringLiteral("Read DAC settings from Halvorn"));
        QCOMPARE(page.btnGetDacSettings->shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
        QCOMPARE(page.btnSetDacSettings->text(), QStringLiteral("    &Write DAC Assignments"));
        QCOMPARE(page.btnSetDacSettings->toolTip(),
                 QStringLiteral("Write DAC setttings to Halvorn"));
        QCOMPARE(page.btnSetDacSettings->shortcut(), QKeySequence(Qt::ALT | Qt::Key_W));
        QVERIFY(page.btnSetDacSettings->isDefault());
        QCOMPARE(page.btnResetVoltages->text(), QStringLiteral("   Reset Voltages"));
        // A widget counts as visible only when its ancestors are too. The window is therefore
        // shown and the CV tab made current first; otherwise the last check would pass even for a
        // button that was not hidden.
        editor.form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor.form()));
        editor.ui().PageControl1->setCurrentWidget(editor.ui().TabCV);
        QVERIFY(!page.btnResetVoltages->isVisible());
    }

    void showSettingsSelectsTheRecordsDacs() {
        EditorHarness editor;
        DeviceSettings& settings = editor.form().deviceSettings();
        // Five different values, so a field shown in the wrong group cannot go unnoticed.
        settings.PitchbendDac = 4;
        settings.ModWheelDac = 0;
        settings.VelocityDac = 1;
        settings.Manual1Dac = 2;
        settings.Manual2Dac = 3;
        editor.form().ShowSettings();
        QCOMPARE(Shown(editor), (std::vector<int>{4, 0, 1, 2, 3}));
        // A value beyond DAC4 leaves its group as it was.
        settings.VelocityDac = 5;
        editor.form().ShowSettings();
        // Velocity was on DAC1 before the 5 arrived and must still be there, neither cleared nor
        // moved to OFF.
        QCOMPARE(Shown(editor), (std::vector<int>{4, 0, 1, 2, 3}));
    }

    void defaultsGiveAnUnwrittenChoiceBackToTheRecord() {
        EditorHarness editor;
        Select(editor, {0, 0, 4, 0, 0});
        // Clicking alone changes only the page. The record takes the choice over when it is
        // written.
        QCOMPARE(Fields(editor.form().deviceSettings()), kDefaults);
        // The record already holds the defaults here, so the button has to refresh the page even
        // when no field changes.
        QTest::mouseClick(editor.ui().btnDefaults, Qt::LeftButton);
        QCOMPARE(Shown(editor), kDefaults);
    }

    void aConflictStopsTheWrite_data() {
        QTest::addColumn<std::vector<int>>("selection");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("dac");
        QTest::newRow("pitch bend and manual 1 on DAC1")
            << std::vector<int>{1, 2, 0, 1, 0} << true << 1;
        // Two DACs conflict in this row, and the single box must name the lower one, DAC2.
        QTest::newRow("DAC2 and DAC4 at once") << std::vector<int>{2, 2, 4, 3, 4} << true << 2;
        QTest::newRow("three on DAC3") << std::vector<int>{3, 3, 0, 3, 0} << true << 3;
        // Three groups on OFF are no conflict. Without an interface the conflict box still has to
        // appear, so the conflict check comes before the one for the connection.
        QTest::newRow("DAC4 without an interface") << std::vector<int>{0, 0, 0, 4, 4} << false << 4;
    }

    void aConflictStopsTheWrite() {
        QFETCH(std::vector<int>, selection);
        QFETCH(bool, connected);
        QFETCH(int, dac);
        EditorHarness editor;
        if (connected) {
            editor.connect();
        }
        Select(editor, selection);
        QTest::mouseClick(editor.cv().btnSetDacSettings, Qt::LeftButton);
        // One conflict stops the whole write: no parameter goes out, not even those of the groups
        // without a conflict, and the record keeps its defaults.
        QVERIFY(editor.takeReceived().empty());
        QCOMPARE(Fields(editor.form().deviceSettings()), kDefaults);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{QStringLiteral("Aborted. Only assign one source to DAC%1.").arg(dac),
                             QStringLiteral("DAC%1 Conflict").arg(dac), QMessageBox::Warning}));
    }

    void withoutInterfaceNothingIsExchanged() {
        EditorHarness editor;
        // No DAC is used twice, so the write gets past the conflict check and it is the missing
        // interface that stops it.
        Select(editor, {4, 3, 2, 1, 0});
        QTest::mouseClick(editor.cv().btnSetDacSettings, Qt::LeftButton);
        QTest::mouseClick(editor.cv().btnGetDacSettings, Qt::LeftButton);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{2});
        for (const auto& shown : editor.dialogs.boxes) {
            QCOMPARE(shown.box, (BoxRequest{"No MIDI interface selected.", "Error!"}));
        }
        QCOMPARE(Fields(editor.form().deviceSettings()), kDefaults);
        // The refused read must not refresh the page from the record, which would wipe out the
        // user's unwritten choice.
        QCOMPARE(Shown(editor), (std::vector<int>{4, 3, 2, 1, 0}));
    }

    void writeSendsThePageInTheBoardsOrder_data() {
        QTest::addColumn<std::vector<int>>("selection");
        QTest::addColumn<int>("range");
        // OFF may be shared by all five groups, and 0 is the lowest range the box allows.
        QTest::newRow("all off") << std::vector<int>{0, 0, 0, 0, 0} << 0;
        QTest::newRow("range 5") << std::vector<int>{4, 3, 2, 1, 0} << 5;
    }

    void writeSendsThePageInTheBoardsOrder() {
        QFETCH(std::vector<int>, selection);
        QFETCH(int, range);
        EditorHarness editor;
        editor.connect();
        Select(editor, selection);
        editor.cv().spinPitchbendRange->setValue(range);
        QTest::mouseClick(editor.cv().btnSetDacSettings, Qt::LeftButton);
        // Comparing the whole list checks the order and also that nothing else was sent. It relies
        // on connect() leaving no messages of its own in the received list.
        QCOMPARE(editor.takeReceived(), Writes(selection, range));
        QCOMPARE(Fields(editor.form().deviceSettings()), selection);
        QCOMPARE(int(editor.board.parameter(11)), range);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{"All values successfully written.", "Data Send OK!"}));
        // The normal cursor must be back before the box opens, or the user would have to answer it
        // under the busy cursor.
        QVERIFY(!editor.dialogs.boxes[0].busyCursor);
    }

    void aFailedWriteStillSetsEveryField() {
        EditorHarness editor;
        editor.connect();
        // The board still receives the requests but does not confirm them.
        editor.board.setFaults({.noAcknowledgement = true});
        Select(editor, {2, 1, 0, 4, 3});
        QTest::mouseClick(editor.cv().btnSetDacSettings, Qt::LeftButton);
        // All six writes are expected, so a missing acknowledgement does not end the sequence. The
        // range is 2 because the test leaves the box at its initial value.
        QCOMPARE(editor.takeReceived(), Writes({2, 1, 0, 4, 3}, 2));
        QCOMPARE(Fields(editor.form().deviceSettings()), (std::vector<int>{2, 1, 0, 4, 3}));
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{"One or more values not written.", "Error!"}));
    }

    void readAppliesTheBoardsValues() {
        EditorHarness editor;
        // Every value differs from the editor's initial one, so a parameter that was not applied
        // would show up below.
        const std::pair<std::uint8_t, std::uint8_t> board[] = {{12, 2}, {11, 4}, {13, 1},
                                                               {14, 3}, {15, 0}, {16, 4}};
        for (const auto& [parameter, value] : board) {
            editor.board.setParameter(parameter, value);
        }
        editor.connect();
        QTest::mouseClick(editor.cv().btnGetDacSettings, Qt::LeftButton);
        std::vector<Bytes> requests;
        for (std::uint8_t parameter : kOrder) {
            requests.push_back(ReadRequest(parameter));
        }
        QCOMPARE(editor.takeReceived(), requests);
        // Parameters 12, 13, 14, 15 and 16 fill the fields in this order. Parameter 11, the range,
        // is no DAC field and is checked through its box.
        QCOMPARE(Fields(editor.form().deviceSettings()), (std::vector<int>{2, 1, 3, 0, 4}));
        QCOMPARE(Shown(editor), (std::vector<int>{2, 1, 3, 0, 4}));
        QCOMPARE(editor.cv().spinPitchbendRange->value(), 4);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{"All values successfully received.", "Data Read OK!"}));
    }

    void aReadFailingAtParameter13AppliesOnlyWhatCameBefore() {
        EditorHarness editor;
        const std::pair<std::uint8_t, std::uint8_t> board[] = {{12, 3}, {11, 5}, {13, 4},
                                                               {14, 4}, {15, 1}, {16, 2}};
        for (const auto& [parameter, value] : board) {
            editor.board.setParameter(parameter, value);
        }
        editor.connect();
        // An unwritten choice on the page gives way to the record.
        Select(editor, {1, 4, 2, 3, 1});
        // The board never sees this request and so gives no answer, which makes the read of
        // parameter 13 fail while the others can still be answered.
        editor.backend.dropSysExStartingWith(ReadRequest(13));
        QTest::mouseClick(editor.cv().btnGetDacSettings, Qt::LeftButton);

        // The editor goes on asking for 14, 15 and 16 after the failure. Only 13 is absent, having
        // been lost on the way.
        QCOMPARE(editor.takeReceived(),
                 (std::vector<Bytes>{ReadRequest(12), ReadRequest(11), ReadRequest(14),
                                     ReadRequest(15), ReadRequest(16)}));
        // Only the 3 for pitch bend comes from the board. The other four are the record's
        // defaults, since the board's 4, 1 and 2 for parameters 14 to 16 are not applied although
        // they were requested.
        const std::vector<int> expected{3, 2, 0, 3, 0};
        QCOMPARE(Fields(editor.form().deviceSettings()), expected);
        QCOMPARE(Shown(editor), expected);
        // Parameter 11 is read before 13, so its value is applied in spite of the later failure.
        QCOMPARE(editor.cv().spinPitchbendRange->value(), 5);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box,
                 (BoxRequest{"One or more values not read.", "Error!"}));
    }

    void valuesBeyondTheirRangesAreShownWithinThem() {
        EditorHarness editor;
        editor.board.setParameter(14, 7);
        editor.board.setParameter(11, 9);
        editor.connect();
        QTest::mouseClick(editor.cv().btnGetDacSettings, Qt::LeftButton);
        // The record keeps the 7 as read. Only the page limits it: no button matches, so the
        // velocity group stays on its initial OFF, and the range box cuts 9 down to its maximum of
        // 5.
        QCOMPARE(editor.form().deviceSettings().VelocityDac, std::uint8_t{7});
        QVERIFY(editor.cv().rbVelocityDacOff->isChecked());
        QCOMPARE(editor.cv().spinPitchbendRange->value(), 5);

        // Discards the read requests so that the next call returns the writes alone.
        editor.takeReceived();
        QTest::mouseClick(editor.cv().btnSetDacSettings, Qt::LeftButton);
        const std::vector<Bytes> writes = editor.takeReceived();
        QCOMPARE(writes.size(), std::size_t{6});
        // Indexes 1 and 3 are the places of parameters 11 and 14 in kOrder. The write takes its
        // values from the page, so the board gets 5 and 0 instead of the 9 and 7 it held, and the
        // record's 7 becomes 0 as well.
        QCOMPARE(writes[1], WriteRequest(11, 5));
        QCOMPARE(writes[3], WriteRequest(14, 0));
        QCOMPARE(editor.form().deviceSettings().VelocityDac, std::uint8_t{0});
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// not in a header.
QUORVANE_FORMS_TEST_MAIN(DacPageTest)
#include "DacPageTest.moc"
