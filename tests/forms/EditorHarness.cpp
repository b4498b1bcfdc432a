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
    dialogs.onModal = PressOk;
    form().mnuMIDIInterfaceClick();
    dialogs.onModal = nullptr;
    QVERIFY(form().link().IsMidiOpen());
    board.waitIdle();
    board.clearReceived();
}

std::vector<Bytes> EditorHarness::takeReceived() {
    board.waitIdle();
    std::vector<Bytes> received = board.received();
    board.clearReceived();
    return received;
}

} // namespace quorvane::testing
