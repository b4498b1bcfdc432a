// Every board operation of the editor against every fault that the simulated board shows,
// driven through the real buttons and menu item: the boxes each handler shows, the time it
// takes, what it leaves in the editor and what reaches the board. The rules are the ones the
// loopback matrix judges the core by (tests/reliability).
#include "BoardFaults.h"
#include "EditorHarness.h"
#include "FaultMatrix.h"
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QFile>
#include <QMenuBar>
#include <algorithm>
#include <chrono>

using namespace quorvane;
using namespace quorvane::testing;
using namespace quorvane::reliability;

namespace {

using Clock = std::chrono::steady_clock;

static_assert(kSequenceSlot == SlotNumber::One, "the matrix presses the buttons of slot 1");

// The routing and range that the page shows: per group the first DAC selected, else OFF.
DacAssignments AssignmentsOnPage(EditorHarness& editor) {
    DacAssignments shown;
    const auto groups = DacGroups(editor);
    for (std::size_t source = 0; source < groups.size(); ++source) {
        std::uint8_t selected = DacOff;
        for (std::size_t dac = 0; dac < 4 && selected == DacOff; ++dac) {
            if (groups[source][dac]->isChecked()) {
                selected = static_cast<std::uint8_t>(dac + 1);
            }
        }
        shown.*kDacSources[source].assignment = selected;
    }
    shown.PitchbendRange = static_cast<std::uint8_t>(editor.cv().spinPitchbendRange->value());
    return shown;
}

void ShowOnPage(EditorHarness& editor, const DacAssignments& assignments) {
    const auto groups = DacGroups(editor);
    for (std::size_t source = 0; source < groups.size(); ++source) {
        const std::uint8_t dac = assignments.*kDacSources[source].assignment;
        groups[source][dac == DacOff ? 4 : dac - 1]->setChecked(true);
    }
    editor.cv().spinPitchbendRange->setValue(assignments.PitchbendRange);
}

// What the editor holds, in the shape the operations' rules are written for; the routing to
// write is what the CV/DAC page shows, the pitch-bend range what its box shows.
EditorState Held(EditorHarness& editor) {
    EditorState held;
    held.settings = editor.form().deviceSettings();
    held.assignmentsToWrite = AssignmentsOnPage(editor);
    held.pitchbendRange = held.assignmentsToWrite.PitchbendRange;
    held.slots = editor.form().sequenceSlots();
    held.image = editor.form().firmwareImage();
    return held;
}

// Every named control on the given pages with what it shows, and whether it takes input.
QMap<QString, QString> Shown(const QList<QWidget*>& pages) {
    QMap<QString, QString> shown;
    QList<QWidget*> widgets;
    for (QWidget* page : pages) {
        widgets += page->findChildren<QWidget*>();
    }
    for (QWidget* widget : widgets) {
        QString state;
        if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
            state = button->isChecked() ? QStringLiteral("checked") : QString();
        } else if (const auto* edit = qobject_cast<QLineEdit*>(widget)) {
            state = edit->text();
        } else if (const auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
            state = QString::number(slider->value());
        } else if (const auto* spin = qobject_cast<QSpinBox*>(widget)) {
            state = QString::number(spin->value());
        } else if (const auto* bar = qobject_cast<QProgressBar*>(widget)) {
            state = QString::number(bar->value());
        } else if (const auto* label = qobject_cast<QLabel*>(widget)) {
            state = label->text();
        } else {
            continue;
        }
        QString name = widget->objectName();
        while (shown.contains(name)) {
            name += QLatin1Char('\'');
        }
        shown.insert(name, widget->isEnabled() ? state : state + QStringLiteral(" (disabled)"));
    }
    return shown;
}

QString Differences(const QMap<QString, QString>& actual, const QMap<QString, QString>& expected) {
    QStringList differences;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (actual.value(it.key()) != it.value()) {
            differences << QStringLiteral("%1: \"%2\", expected \"%3\"")
                               .arg(it.key(), actual.value(it.key()), it.value());
        }
    }
    return differences.join(QStringLiteral("; "));
}

QString Joined(const Findings& findings) {
    QStringList lines;
    for (const std::string& finding : findings) {
        lines << QString::fromStdString(finding);
    }
    return lines.join(QStringLiteral("; "));
}

QStringList Described(const std::vector<ScriptedDialogs::ShownBox>& shown) {
    QStringList boxes;
    for (const ScriptedDialogs::ShownBox& box : shown) {
        boxes << QStringLiteral("\"%1\" / \"%2\" / icon %3 / buttons %4%5")
                     .arg(box.box.text, box.box.caption)
                     .arg(int(box.box.icon))
                     .arg(int(box.box.buttons))
                     .arg(box.busyCursor ? QStringLiteral(" / under the busy cursor") : QString());
    }
    return boxes;
}

// Loads `bytes` as a file of the Documents folder through a page's load button, chosen in the
// button's file dialog as the user would.
void LoadThrough(EditorHarness& editor, QAbstractButton* load, const QString& name,
                 const Bytes& bytes) {
    const QString path = editor.documents.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())),
             qint64(bytes.size()));
    file.close();
    editor.dialogs.fileChoices.push_back(path);
    QTest::mouseClick(load, Qt::LeftButton);
}

Bytes SequenceFile(const SequenceSlot& slot) {
    return {slot.data.begin(), slot.data.begin() + slot.length};
}

// The image's messages back to back, each up to its F7, as an upgrade file holds them.
Bytes UpgradeFile(const FirmwareImage& image) {
    Bytes file;
    for (const FirmwareBlock& block : image.blocks) {
        const auto end = std::find(block.bytes.begin(), block.bytes.end(), 0xF7);
        if (end != block.bytes.end()) {
            file.insert(file.end(), block.bytes.begin(), end + 1);
        }
    }
    return file;
}

// Makes the editor hold what the model of the editor holds, all of it different from the board:
// the record on the pages, the range, both slots and the image through their load buttons; for
// the DAC write the page shows the routing to write.
void HoldModel(EditorHarness& editor, const EditorState& model, Operation operation) {
    editor.form().deviceSettings() = model.settings;
    editor.form().ShowSettings();
    editor.cv().spinPitchbendRange->setValue(model.pitchbendRange);
    if (operation == Operation::WriteDac) {
        ShowOnPage(editor, model.assignmentsToWrite);
    }
    LoadThrough(editor, editor.sequencer().btnLoadSeq1, QStringLiteral("one.syx"),
                SequenceFile(model.slots[SlotNumber::One]));
    LoadThrough(editor, editor.sequencer().btnLoadSeq2, QStringLiteral("two.syx"),
                SequenceFile(model.slots[SlotNumber::Two]));
    LoadThrough(editor, editor.firmware().btnLoadFirmware, QStringLiteral("upgrade.syx"),
                UpgradeFile(model.image));
    const EditorState held = Held(editor);
    QVERIFY(held.slots[SlotNumber::One] == model.slots[SlotNumber::One]);
    QVERIFY(held.slots[SlotNumber::Two] == model.slots[SlotNumber::Two]);
    QVERIFY(SameImage(held.image, model.image));
    QVERIFY(editor.dialogs.boxes.empty());
}

// The button that starts an operation; the identification has none of its own.
QAbstractButton* ButtonFor(EditorHarness& editor, Operation operation) {
    switch (operation) {
    case Operation::Identify:
        return nullptr;
    case Operation::ReadSettings:
        return editor.ui().btnGetEESettings;
    case Operation::WriteSettings:
        return editor.ui().btnSetEESettings;
    case Operation::ReadDac:
        return editor.cv().btnGetDacSettings;
    case Operation::WriteDac:
        return editor.cv().btnSetDacSettings;
    case Operation::GetSequence:
        return editor.sequencer().btnGetSeq1;
    case Operation::SetSequence:
        return editor.sequencer().btnSetSeq1;
    case Operation::UploadFirmware:
        return editor.firmware().btnWriteFirmare;
    case Operation::LaunchBootloader:
        return editor.firmware().btnLaunchBootloader;
    case Operation::FactoryReset:
        return editor.firmware().btnFactoryReset;
    }
    return nullptr;
}

// Presses the operation's button, or for the identification opens the link through the MIDI
// menu, whose connection sequence identifies the board.
void Press(EditorHarness& editor, Operation operation) {
    if (QAbstractButton* button = ButtonFor(editor, operation)) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    editor.dialogs.onModal = PressOk;
    editor.ui().mnuMIDIInterface->trigger();
    editor.dialogs.onModal = nullptr;
}

} // namespace

class EditorFaultMatrixTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheRules_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Fault>("fault");
        for (const Operation operation : kAllOperations) {
            for (const Fault fault : kBoardFaults) {
                QTest::newRow(CellName({operation, fault}).c_str()) << operation << fault;
            }
        }
    }

    void followsTheRules() {
        QFETCH(Operation, operation);
        QFETCH(Fault, fault);
        EditorHarness editor;
        PrepareBoard(editor.board);
        HoldModel(editor, EditorState{}, operation);
        if (QTest::currentTestFailed()) {
            return;
        }
        if (operation != Operation::Identify) {
            editor.connect();
            QVERIFY(editor.form().link().IsMidiOpen());
        }
        if (operation == Operation::UploadFirmware) {
            editor.board.enterBootloader();
        }
        editor.board.waitIdle();
        editor.board.setFaults(FaultsFor(fault));

        // A successful read refreshes the main and the CV/DAC page from the record; otherwise the
        // controls of all four pages stay as they were, apart from the sequence read's own field
        // and gauge.
        const bool succeeds = Succeeds(operation, fault);
        const bool readsRecord =
            operation == Operation::ReadSettings || operation == Operation::ReadDac;
        Ui::TForm1& ui = editor.ui();
        const QList<QWidget*> keptPages =
            readsRecord && succeeds
                ? QList<QWidget*>{ui.TabSequence, ui.TabFirmware}
                : QList<QWidget*>{ui.TabMain, ui.TabSequence, ui.TabCV, ui.TabFirmware};
        const EditorState before = Held(editor);
        const QMap<QString, QString> shownBefore = Shown(keptPages);
        const auto start = Clock::now();
        Press(editor, operation);
        const auto waited = Clock::now() - start;
        const EditorState after = Held(editor);

        // The boxes, with the busy cursor put back before each.
        const std::optional<Message> expected = ExpectedMessage(operation, fault);
        std::vector<ScriptedDialogs::ShownBox> expectedBoxes;
        if (expected) {
            expectedBoxes.push_back({ToBox(*expected), false});
        }
        QCOMPARE(Described(editor.dialogs.boxes), Described(expectedBoxes));

        const auto bound =
            RulesWait(operation, editor.form().link().timing(), before) + kHangMargin;
        QVERIFY2(waited <= bound,
                 qPrintable(
                     QStringLiteral("took %1 ms, at most %2 ms")
                         .arg(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count())
                         .arg(bound.count())));

        // What the editor holds, and on success what the board holds.
        const Findings changed = ChangesAgainstRules(operation, succeeds, before, after);
        QVERIFY2(changed.empty(), qPrintable(Joined(changed)));
        if (succeeds) {
            const Findings disagreements =
                BoardDisagreements(operation, editor.board, editor.form().link(), before, after);
            QVERIFY2(disagreements.empty(), qPrintable(Joined(disagreements)));
        }

        QMap<QString, QString> shownExpected = shownBefore;
        if (operation == Operation::GetSequence) {
            const int gauge =
                succeeds ? after.slots[kSequenceSlot].length * 100 / static_cast<int>(kSequenceSize)
                         : 0;
            shownExpected[QStringLiteral("edSeq1Name")] = QString();
            shownExpected[QStringLiteral("gaugeSeq1")] = QString::number(gauge);
        }
        const QMap<QString, QString> shownAfter = Shown(keptPages);
        QVERIFY2(shownAfter == shownExpected, qPrintable(Differences(shownAfter, shownExpected)));
        // The upload's progress window is gone and the menus take input again on every way out.
        QVERIFY(editor.progressForm().isHidden());
        QVERIFY(editor.form().menuBar()->isEnabled());
        if (readsRecord && succeeds) {
            // The record now holds the board's values (checked above); the pages show it.
            const DeviceSettings& record = after.settings;
            QCOMPARE(ui.edMidiChannel->text(), QString::number(record.MidiChannel));
            QCOMPARE(ui.tbarMidiDelay->value(), int(record.MidiDelay));
            QCOMPARE(ui.tbarMidiClockRate->value(), int(record.MidiClockRate));
            QCOMPARE(ui.rbPriorityHigh->isChecked(), record.NotePriority == PriorityHighest);
            for (const DacValue& source : kDacSources) {
                QCOMPARE(int(after.assignmentsToWrite.*source.assignment),
                         int(record.*source.field));
            }
        }

        if (operation == Operation::Identify) {
            // Only the board-not-found box closes the link again; any reply leaves it open.
            const bool open = !expected;
            QCOMPARE(editor.form().link().IsMidiOpen(), open);
            QCOMPARE(ui.mnuMIDIInterface->text(),
                     open ? QStringLiteral("MIDI Interface (close)")
                          : QStringLiteral("MIDI Interface (select/open)"));
            if (open) {
                const QString identity = succeeds
                                             ? QString::fromStdString(sim::BoardConfig{}.identity)
                                             : QStringLiteral(" ");
                QVERIFY(
                    editor.form().statusPanel(0).endsWith(QStringLiteral(" [%1]").arg(identity)));
            } else {
                QCOMPARE(editor.form().statusPanel(2), QStringLiteral("MIDI Closed"));
            }
            if (!succeeds) {
                QCOMPARE(editor.form().link().DeviceIdentity(), std::string());
                QCOMPARE(editor.form().link().FirmwareVersion(), std::uint16_t{0});
            }
        }
    }
};

QUORVANE_FORMS_TEST_MAIN(EditorFaultMatrixTest)
#include "EditorFaultMatrixTest.moc"
