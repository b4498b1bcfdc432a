#include "EditorHarness.h"

#include "ui_Interface.h"

namespace quorvane::testing {

EditorHarness::EditorHarness(sim::BoardConfig boardConfig, LoopbackPorts ports)
    : board(std::move(boardConfig)), loopback(board, std::move(ports)) {
    forms_ = std::make_unique<EditorForms>(
        EditorEnvironment{backend, dialogs, documents.path(), programFolder.path()});
}

void PressOk(QDialog& dialog) {
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("btnOK"));
    QVERIFY(ok != nullptr);
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
}

void EditorHarness::connect() {
    // The board answers the identity request within milliseconds, but a machine starved of CPU
    // can hold its thread past the editor's 100 ms wait; the tests that connect here examine
    // what comes after, so a missed identity is tried again, its box forgotten.
    constexpr int kAttempts = 3;
    const auto boxesBefore = static_cast<std::ptrdiff_t>(dialogs.boxes.size());
    dialogs.onModal = PressOk;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        dialogs.boxes.erase(dialogs.boxes.begin() + boxesBefore, dialogs.boxes.end());
        form().mnuMIDIInterfaceClick();
        if (form().link().IsMidiOpen()) {
            break;
        }
    }
    dialogs.onModal = nullptr;
    QVERIFY(form().link().IsMidiOpen());
    board.waitIdle();
    board.clearReceived();
}

std::array<std::array<QRadioButton*, 5>, 5> DacGroups(EditorHarness& editor) {
    Ui::CvDacPage& p = editor.cv();
    return {{
        {p.rbPitchbendDac1, p.rbPitchbendDac2, p.rbPitchbendDac3, p.rbPitchbendDac4,
         p.rbPitchbendDacOff},
        {p.rbModWheelDac1, p.rbModWheelDac2, p.rbModWheelDac3, p.rbModWheelDac4,
         p.rbModWheelDacOff},
        {p.rbVelocityDac1, p.rbVelocityDac2, p.rbVelocityDac3, p.rbVelocityDac4,
         p.rbVelocityDacOff},
        {p.rbManual1Dac1, p.rbManual1Dac2, p.rbManual1Dac3, p.rbManual1Dac4, p.rbManual1DacOff},
        {p.rbManual2Dac1, p.rbManual2Dac2, p.rbManual2Dac3, p.rbManual2Dac4, p.rbManual2DacOff},
    }};
}

std::vector<Bytes> EditorHarness::takeReceived() {
    board.waitIdle();
    std::vector<Bytes> received = board.received();
    board.clearReceived();
    return received;
}

} // namespace quorvane::testing
