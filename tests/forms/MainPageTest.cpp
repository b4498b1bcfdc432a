// The main settings page: its controls, what each handler stores, ShowSettings and Defaults.
#include "EditorHarness.h"

#include <cstddef>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// Looks the control up by object name and type together: a control of that name but of another
// class counts as missing. qFatal ends the whole program, so callers may use the result without a
// null check.
template <typename Widget> Widget* Find(EditorHarness& editor, const char* name) {
    auto* widget = editor.form().findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        qFatal("no control %s", name);
    }
    return widget;
}

// Covers the radio buttons anywhere below the main tab. The names are sorted because findChildren
// follows the object tree, whose order depends on how the form is built.
QStringList CheckedRadios(EditorHarness& editor) {
    QStringList names;
    for (QRadioButton* button : editor.ui().TabMain->findChildren<QRadioButton*>()) {
        if (button->isChecked()) {
            names << button->objectName();
        }
    }
    names.sort();
    return names;
}

// One button for each of the seven choices on the page. The list must stay in sorted order, since
// CheckedRadios returns its names sorted and the two lists are compared entry by entry.
const QStringList kDefaultRadios{"rbArpEndNotesOnce",    "rbArpGateTime100", "rbArpUpDown",
                                 "rbClockStartModeUser", "rbPriorityLast",   "rbSeqStopModeNormal",
                                 "rbSeqTieEnabled"};

} // namespace

// Every slot starts from a new editor without a link, so the handlers tested here have to work
// with no MIDI interface. The reference from deviceSettings() is the form's live state: tests read
// through it what a handler stored and write through it to prepare a case.
class MainPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The bold captions are the same seven buttons as in kDefaultRadios, which is what the note in
    // Label12 promises the user. When a default changes, the bold flag here, that list and the
    // form have to change together.
    void controlsCarryTheirCaptions() {
        EditorHarness editor;
        struct Caption {
            const char* name;
            QString text;
            bool bold;
        };
        const Caption radios[] = {
            {"rbArpGateTime50", "50%", false},
            {"rbArpGateTime100", "100%", true},
            {"rbArpEndNotesOnce", "Play Once", true},
            {"rbArpEndNotesTwice", "Play Twice", false},
            {"rbArpUpDown", "Up/Down", true},
            {"rbArpDownOnly", "Down only", false},
            {"rbSeqTieDisabled", "Disabled", false},
            {"rbSeqTieEnabled", "Enabled *", true},
            {"rbSeqStopModeNormal", "Normal", true},
            {"rbSeqStopModeEnds", "At Seq End only", false},
            {"rbClockStartModeUser", "Sync to User", true},
            {"rbClockStartModeClock", "Sync to Clock", false},
            {"rbPriorityLast", "Last Note", true},
            {"rbPriorityHigh", "Highest Note", false},
            {"rbPriorityLow", "Lowest Note", false},
            {"rbPriorityOrig", "One Note", false},
        };
        for (const Caption& radio : radios) {
            auto* button = Find<QRadioButton>(editor, radio.name);
            QCOMPARE(button->text(), radio.text);
            QCOMPARE(button->font().bold(), radio.bold);
        }
        const Caption buttons[] = {{"btnLoadSettings", "    Load from Disc", false},
                                   {"btnSaveSettings", "    Save to Disc", false},
                                   {"btnDefaults", "Defaults", false},
                                   {"btnGetEESettings", "   &Read From Halvorn", false},
                                   {"btnSetEESettings", "    &Write to Halvorn", false}};
        // Only the text is compared, so the bold entries in this table have no effect. The
        // ampersand marks the shortcut letter and is part of what text() returns.
        for (const Caption& button : buttons) {
            QCOMPARE(Find<QPushButton>(editor, button.name)->text(), button.text);
        }
        QVERIFY(editor.ui().btnSetEESettings->isDefault());
        QStringList groups;
        for (QGroupBox* group : editor.ui().TabMain->findChildren<QGroupBox*>()) {
            groups << group->title();
        }
        // Sorted for the same reason as the radio names. Titles occur more than once, and
        // comparing whole lists also checks how many group boxes carry each of them.
        groups.sort();
        QCOMPARE(groups, (QStringList{" Arpeggiator ", " Arpeggiator ", " Arpeggiator ", " MIDI ",
                                      " MIDI Note Priority (v1.40+)", " Sequencer ", " Sequencer ",
                                      "LFO1 Clock "}));
        QCOMPARE(Find<QLabel>(editor, "Label12")->text(),
                 QStringLiteral("NOTE: Bold Items are Quorvane defaults.  Starred (*) item is "
                                "default that differs from stock Halvorn."));
        QVERIFY(editor.ui().edMidiChannel->isReadOnly());
        QCOMPARE(editor.ui().tbarMidiDelay->maximum(), 127);
        QCOMPARE(editor.ui().tbarMidiDelay->tickInterval(), 10);
        QCOMPARE(editor.ui().tbarMidiClockRate->maximum(), 15);
    }

    // Checks both sides of the start state: the settings equal a default-constructed
    // DeviceSettings, and the controls already show them without any call to ShowSettings from the
    // test.
    void startShowsTheDefaults() {
        EditorHarness editor;
        QCOMPARE(editor.form().deviceSettings(), DeviceSettings{});
        QCOMPARE(editor.ui().edMidiChannel->text(), QStringLiteral("1"));
        QCOMPARE(editor.ui().tbarMidiDelay->value(), 10);
        QCOMPARE(editor.ui().tbarMidiDelay->toolTip(), QStringLiteral("10"));
        QCOMPARE(editor.ui().tbarMidiClockRate->value(), 0);
        QCOMPARE(editor.ui().lblMidiClockRate->text(),
                 QStringLiteral("     OFF - LFO is clock source"));
        QCOMPARE(CheckedRadios(editor), kDefaultRadios);
    }

    // Twenty clicks are more than the range needs: from 1, fifteen reach 16 and the other five
    // must change nothing, neither passing the limit nor wrapping round to 1. The way down works
    // the same.
    void channelButtonsStayWithinOneToSixteen() {
        EditorHarness editor;
        for (int i = 0; i < 20; ++i) {
            QTest::mouseClick(editor.ui().btnMidiChannelUp, Qt::LeftButton);
        }
        QCOMPARE(editor.form().deviceSettings().MidiChannel, std::uint8_t{16});
        // At the limit the stored channel can't change, so the field is emptied to see that a
        // click still writes the stored value back into it.
        editor.ui().edMidiChannel->clear();
        QTest::mouseClick(editor.ui().btnMidiChannelUp, Qt::LeftButton);
        QCOMPARE(editor.ui().edMidiChannel->text(), QStringLiteral("16"));
        for (int i = 0; i < 20; ++i) {
            QTest::mouseClick(editor.ui().btnMidiChannelDown, Qt::LeftButton);
        }
        QCOMPARE(editor.form().deviceSettings().MidiChannel, std::uint8_t{1});
        QCOMPARE(editor.ui().edMidiChannel->text(), QStringLiteral("1"));
    }

    // The slider starts at 10, so both ends of its range are real changes and run the handler.
    void delayTrackBarStoresItsPositionAndHint() {
        EditorHarness editor;
        editor.ui().tbarMidiDelay->setValue(0);
        QCOMPARE(editor.form().deviceSettings().MidiDelay, std::uint8_t{0});
        QCOMPARE(editor.ui().tbarMidiDelay->toolTip(), QStringLiteral("0"));
        editor.ui().tbarMidiDelay->setValue(127);
        QCOMPARE(editor.form().deviceSettings().MidiDelay, std::uint8_t{127});
        QCOMPARE(editor.ui().tbarMidiDelay->toolTip(), QStringLiteral("127"));
    }

    // The place of a label in the list is the clock rate it belongs to, so the order matters.
    // There are sixteen, for the slider positions 0 to 15.
    void clockRateShowsItsLabel_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("label");
        const char* labels[] = {
            "     OFF - LFO is clock source",          "3 Clocks/Quarter Note - 1/32 note",
            "4 Clks/Quarter Note - Dotted 1/32 note",  "6 Clocks/Quarter Note - 1/16 note",
            "8 Clks/Quarter Note - Dotted 1/16 note",  "12 Clocks/Quarter Note - 1/8 note",
            "16 Clks/Quarter Note - Dotted 1/8 note",  "24 Clocks/Quarter Note - 1/4 note",
            "32 Clks/Quarter Note - Dotted 1/4 note",  "48 Clocks/Quarter Note - 1/2 note",
            "64 Clks/Quarter Note - Dotted 1/2 note",  "96 Clks/Quarter Note - Whole note",
            "128 Clks/Quarter Note - Whole+1/4 note",  "144 Clks/Quarter Note - Whole+1/2 note",
            "168 Clks/Quarter Note - Whole+dotted1/2", "192 Clks/Quarter Note - Two Whole notes"};
        for (int rate = 0; rate < 16; ++rate) {
            QTest::addRow("%d", rate) << rate << labels[rate];
        }
    }

    // Rate 0 shows why the detour is needed: the slider starts at 0, and setValue(0) would emit
    // nothing. Going to 15 first makes the second call a change that runs the handler and replaces
    // the label.
    void clockRateShowsItsLabel() {
        QFETCH(int, rate);
        QFETCH(QString, label);
        EditorHarness editor;
        // Start from the far end so that every position is a change.
        editor.ui().tbarMidiClockRate->setValue(rate == 15 ? 0 : 15);
        editor.ui().tbarMidiClockRate->setValue(rate);
        QCOMPARE(editor.form().deviceSettings().MidiClockRate, std::uint8_t(rate));
        QCOMPARE(editor.ui().lblMidiClockRate->text(), label);
    }

    // Names the target of each button by its byte offset in DeviceSettings, so that one test body
    // can check different fields. This works only while these fields are one byte wide.
    void radioButtonsStoreTheirValue_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("value");
        using S = DeviceSettings;
        const struct {
            const char* button;
            int offset;
            int value;
        } rows[] = {
            {"rbArpGateTime50", offsetof(S, ArpGateTime), 0},
            {"rbArpGateTime100", offsetof(S, ArpGateTime), 1},
            {"rbArpEndNotesTwice", offsetof(S, ArpEndNotes), 1},
            {"rbArpEndNotesOnce", offsetof(S, ArpEndNotes), 0},
            {"rbArpDownOnly", offsetof(S, ArpDownMode), 1},
            {"rbArpUpDown", offsetof(S, ArpDownMode), 0},
            {"rbSeqTieDisabled", offsetof(S, SequenceTie), 0},
            {"rbSeqTieEnabled", offsetof(S, SequenceTie), 1},
            {"rbSeqStopModeEnds", offsetof(S, SequenceStopMode), 1},
            {"rbSeqStopModeNormal", offsetof(S, SequenceStopMode), 0},
            {"rbClockStartModeClock", offsetof(S, ClockStartMode), 1},
            {"rbClockStartModeUser", offsetof(S, ClockStartMode), 0},
            {"rbPriorityHigh", offsetof(S, NotePriority), 1},
            {"rbPriorityLow", offsetof(S, NotePriority), 2},
            {"rbPriorityOrig", offsetof(S, NotePriority), 3},
            {"rbPriorityLast", offsetof(S, NotePriority), 0},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.button) << row.button << row.offset << row.value;
        }
    }

    // Many of these buttons test a choice that is already selected on the page. rbArpUpDown, for
    // example, is checked at the start; its byte is set to 1 without a call to ShowSettings, and
    // the click must store 0 although the button's checked state doesn't change. A handler tied to
    // toggled would not run there.
    void radioButtonsStoreTheirValue() {
        QFETCH(QString, button);
        QFETCH(int, field);
        QFETCH(int, value);
        EditorHarness editor;
        DeviceSettings& settings = editor.form().deviceSettings();
        auto* bytes = reinterpret_cast<std::uint8_t*>(&settings);
        // Start from the other value so that the click has something to change.
        bytes[field] = static_cast<std::uint8_t>(value == 0 ? 1 : 0);
        auto* radio = editor.form().findChild<QRadioButton*>(button);
        QVERIFY(radio != nullptr);
        // On the indicator: a radio button takes clicks on its indicator and text only.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        QCOMPARE(int(bytes[field]), value);
    }

    void defaultsResetsTheMainSettingsOnly() {
        EditorHarness editor;
        DeviceSettings& settings = editor.form().deviceSettings();
        // Values are given in the order of the struct's fields. The ten main settings come first,
        // and the five 4s at the end are the DAC settings that Defaults must leave as they are.
        settings = DeviceSettings{5, 99, 0, 1, 1, 0, 1, 1, 7, 3, 4, 4, 4, 4, 4};
        // Puts the changed values on the page first, so that the checks on the labels and radio
        // buttons below show Defaults updating the controls as well as the settings.
        editor.form().ShowSettings();
        QTest::mouseClick(editor.ui().btnDefaults, Qt::LeftButton);
        // Fields not named here take their default values, so this says: main settings as new, DAC
        // settings still 4.
        const DeviceSettings expected{.PitchbendDac = 4,
                                      .ModWheelDac = 4,
                                      .VelocityDac = 4,
                                      .Manual1Dac = 4,
                                      .Manual2Dac = 4};
        QCOMPARE(settings, expected);
        QCOMPARE(editor.ui().edMidiChannel->text(), QStringLiteral("1"));
        QCOMPARE(editor.ui().tbarMidiDelay->toolTip(), QStringLiteral("10"));
        QCOMPARE(editor.ui().lblMidiClockRate->text(),
                 QStringLiteral("     OFF - LFO is clock source"));
        QCOMPARE(CheckedRadios(editor), kDefaultRadios);
        QVERIFY(editor.dialogs.boxes.empty());
    }

    // A value that matches no radio button leaves the earlier choice checked, and showing it
    // doesn't correct the stored value: NotePriority is still 7 afterwards.
    void showSettingsLeavesOutOfRangeValuesAlone() {
        EditorHarness editor;
        DeviceSettings& settings = editor.form().deviceSettings();
        // Choices other than the defaults are shown first. If ShowSettings fell back to the
        // defaults for 7 and 2, rbPriorityLast and rbSeqTieEnabled would be checked instead and
        // the test would notice.
        settings.NotePriority = 2;
        settings.SequenceTie = 0;
        editor.form().ShowSettings();
        settings.NotePriority = 7;
        settings.SequenceTie = 2;
        editor.form().ShowSettings();
        QVERIFY(editor.ui().rbPriorityLow->isChecked());
        QVERIFY(editor.ui().rbSeqTieDisabled->isChecked());
        QCOMPARE(settings.NotePriority, std::uint8_t{7});
    }
};

// Q_OBJECT is used in a .cpp file here, so the generated moc code is included after the class,
// whose full definition it needs.
QUORVANE_FORMS_TEST_MAIN(MainPageTest)
#include "MainPageTest.moc"
