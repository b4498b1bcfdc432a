// The sequencer page: each of the two slots moves between a sequence file, the editor and the
// board, with its file name field and a gauge of how full the slot is.
#include "BusyCursor.h"
#include "MessageBoxes.h"
#include "Unit1.h"
#include "sequences/SequenceFile.h"
#include "sequences/SequenceMessages.h"
#include "sequences/SequenceTransfer.h"
#include "ui_SequencerPage.h"

namespace quorvane {

namespace {

// Per cent of the largest dump, rounded down: a full slot shows 100, an empty one 0.
int GaugeValue(const SequenceSlot& slot) {
    return slot.length * 100 / static_cast<int>(kSequenceSize);
}

} // namespace

void TForm1::ConnectSequencerPage() {
    Ui::SequencerPage& page = *sequencerUi_;
    const std::pair<QToolButton*, void (TForm1::*)()> handlers[] = {
        {page.btnLoadSeq1, &TForm1::btnLoadSeq1Click},
        {page.btnLoadSeq2, &TForm1::btnLoadSeq2Click},
        {page.btnSaveSeq1, &TForm1::btnSaveSeq1Click},
        {page.btnSaveSeq2, &TForm1::btnSaveSeq2Click},
        {page.btnGetSeq1, &TForm1::btnGetSeq1Click},
        {page.btnGetSeq2, &TForm1::btnGetSeq2Click},
        {page.btnSetSeq1, &TForm1::btnSetSeq1Click},
        {page.btnSetSeq2, &TForm1::btnSetSeq2Click},
    };
    for (const auto& [button, handler] : handlers) {
        connect(button, &QToolButton::clicked, this, handler);
    }
}

void TForm1::LoadSequence(SlotNumber slot, FileDialog& dialog, QLineEdit* name,
                          QProgressBar* gauge) {
    const std::optional<QString> fileName = dialog.execute(this, dialogs_);
    if (!fileName) {
        return;
    }
    const BusyCursor busy;
    BoxMessageSink messages(dialogs_, this);
    // The reader has told the user why a file was rejected; the name is shown in any case.
    ReadSequenceFile(sequenceSlots_, slot, fileName->toStdString(), messages);
    name->setText(*fileName);
    gauge->setValue(GaugeValue(sequenceSlots_[slot]));
}

void TForm1::SaveSequence(SlotNumber slot, FileDialog& dialog, QLineEdit* name) {
    if (sequenceSlots_[slot].IsEmpty()) {
        ShowBox(QStringLiteral("No sequence to save."), QStringLiteral("Error!"));
        return;
    }
    const std::optional<QString> fileName = dialog.execute(this, dialogs_);
    if (!fileName || !ConfirmOverwrite(*fileName)) {
        return;
    }
    int result = 0;
    {
        const BusyCursor busy;
        name->setText(*fileName);
        result = WriteSequenceFile(sequenceSlots_, slot, fileName->toStdString());
    }
    // A sequence that did not reach the file must not pass for saved.
    if (result != 0) {
        ShowBox(QStringLiteral("Unable to write to %1.").arg(*fileName), QStringLiteral("Error!"));
    }
}

void TForm1::ReadSequenceFromBoard(SlotNumber slot, QLineEdit* name, QProgressBar* gauge) {
    if (!RequireOpenLink()) {
        return;
    }
    int result = 0;
    {
        const BusyCursor busy;
        name->clear();
        gauge->setValue(0);
        // The cleared controls show while the exchange blocks the window.
        repaint();
        result = GetSequence(sequenceSlots_, slot, link_);
    }
    if (result == GetSequenceDone) {
        gauge->setValue(GaugeValue(sequenceSlots_[slot]));
    }
    ShowMessage(SequenceReadOutcome(slot, result == GetSequenceDone));
}

void TForm1::WriteSequenceToBoard(SlotNumber slot) {
    if (!RequireOpenLink()) {
        return;
    }
    if (sequenceSlots_[slot].IsEmpty()) {
        ShowBox(QStringLiteral("No sequence to download."), QStringLiteral("Error!"));
        return;
    }
    ShowMessage(
        SequenceWriteOutcome(slot, SetSequence(sequenceSlots_, slot, link_) == SetSequenceDone));
}

void TForm1::btnLoadSeq1Click() {
    LoadSequence(SlotNumber::One, OpenSeq1Dialog, sequencerUi_->edSeq1Name,
                 sequencerUi_->gaugeSeq1);
}
void TForm1::btnLoadSeq2Click() {
    LoadSequence(SlotNumber::Two, OpenSeq2Dialog, sequencerUi_->edSeq2Name,
                 sequencerUi_->gaugeSeq2);
}
void TForm1::btnSaveSeq1Click() {
    SaveSequence(SlotNumber::One, SaveSeq1Dialog, sequencerUi_->edSeq1Name);
}
void TForm1::btnSaveSeq2Click() {
    SaveSequence(SlotNumber::Two, SaveSeq2Dialog, sequencerUi_->edSeq2Name);
}
void TForm1::btnGetSeq1Click() {
    ReadSequenceFromBoard(SlotNumber::One, sequencerUi_->edSeq1Name, sequencerUi_->gaugeSeq1);
}
void TForm1::btnGetSeq2Click() {
    ReadSequenceFromBoard(SlotNumber::Two, sequencerUi_->edSeq2Name, sequencerUi_->gaugeSeq2);
}
void TForm1::btnSetSeq1Click() {
    WriteSequenceToBoard(SlotNumber::One);
}
void TForm1::btnSetSeq2Click() {
    WriteSequenceToBoard(SlotNumber::Two);
}

} // namespace quorvane
