// The MIDI menu's item that opens and closes the link to the board.
#include "Interface.h"
#include "Unit1.h"
#include "link/DeviceProtocol.h"
#include "link/LinkMessages.h"
#include "ui_Unit1.h"

namespace quorvane {

namespace {

const QString kMenuClosed = QStringLiteral("MIDI Interface (select/open)");
const QString kMenuOpen = QStringLiteral("MIDI Interface (close)");
const QString kMidiErrorCaption = QStringLiteral("MIDI Error?");

} // namespace

void TForm1::ShowClosedState() {
    SetStatus(0, QString());
    SetStatus(1, QString());
    SetStatus(2, QStringLiteral("MIDI Closed"));
}

// One menu item serves both directions: an open link is closed, otherwise the user picks the ports
// and the link is opened and tested. Cancelling the dialog leaves everything as it was.
void TForm1::mnuMIDIInterfaceClick() {
    if (link_.IsMidiOpen()) {
        link_.CloseMidi();
        ui_->mnuMIDIInterface->setText(kMenuClosed);
        ShowClosedState();
        return;
    }

    if (dialogs_.runModal(*InterfaceForm) != QDialog::Accepted) {
        return;
    }
    // -1 stands for no port; both directions are needed, as the board has to answer.
    if (link_.SelectedInputPort == -1 || link_.SelectedOutputPort == -1) {
        dialogs_.showMessage(this, {QStringLiteral("Interface did not respond. Deselecting."),
                                    QStringLiteral("MIDI Error!"), QMessageBox::Warning});
        return;
    }
    // Shown before the ports are opened, so each failure below has to clear them again through
    // ShowClosedState.
    SetStatus(0, QStringLiteral("MIDI In: ") + InterfaceForm->selectedInputName());
    SetStatus(1, QStringLiteral("MIDI Out: ") + InterfaceForm->selectedOutputName());

    if (link_.OpenMidi() != 0) {
        // With the reason where the service tells it (another program holds the port, say).
        ShowBox(QString::fromStdString(OpenFailedMessage(link_.OpenProblem()).text),
                kMidiErrorCaption);
        ShowClosedState();
        return;
    }
    SetStatus(2, QStringLiteral("MIDI Open"));

    // Ports can open with no synth behind them, so the link is kept only if the board answers.
    if (RequestIdentity(link_) == IdentityNoReply) {
        ShowBox(QStringLiteral("Quorvane not found (could not read the version number).\r\n"
                               "Reset the MIDI Interface and/or synth"),
                kMidiErrorCaption);
        link_.CloseMidi();
        ShowClosedState();
        return;
    }
    // Changed only now, so after any failure the item still offers to open.
    ui_->mnuMIDIInterface->setText(kMenuOpen);
    const QString identity = QString::fromLatin1(link_.DeviceIdentity());
    // An identity of 1.2 turns "MIDI In: Port A" into "MIDI In: Port A [1.2]"; an empty one adds "
    // [ ]".
    const QString suffix =
        identity.isEmpty() ? QStringLiteral(" [ ]") : QStringLiteral(" [%1]").arg(identity);
    SetStatus(0, statusPanel(0) + suffix);
}

} // namespace quorvane
