// The main settings page: every control mirrors one field of the settings record, and every
// handler writes its field at once.
#include "DefaultButton.h"
#include "Unit1.h"
#include "ui_Unit1.h"

#include <QSignalBlocker>

namespace quorvane {

namespace {

// Display texts of the MIDI clock rates; the board receives the index.
const std::array<QString, kMidiClockRateMax + 1> kClockRateLabels{
    QStringLiteral("     OFF - LFO is clock source"),
    QStringLiteral("3 Clocks/Quarter Note - 1/32 note"),
    QStringLiteral("4 Clks/Quarter Note - Dotted 1/32 note"),
    QStringLiteral("6 Clocks/Quarter Note - 1/16 note"),
    QStringLiteral("8 Clks/Quarter Note - Dotted 1/16 note"),
    QStringLiteral("12 Clocks/Quarter Note - 1/8 note"),
    QStringLiteral("16 Clks/Quarter Note - Dotted 1/8 note"),
    QStringLiteral("24 Clocks/Quarter Note - 1/4 note"),
    QStringLiteral("32 Clks/Quarter Note - Dotted 1/4 note"),
    QStringLiteral("48 Clocks/Quarter Note - 1/2 note"),
    QStringLiteral("64 Clks/Quarter Note - Dotted 1/2 note"),
    QStringLiteral("96 Clks/Quarter Note - Whole note"),
    QStringLiteral("128 Clks/Quarter Note - Whole+1/4 note"),
    QStringLiteral("144 Clks/Quarter Note - Whole+1/2 note"),
    QStringLiteral("168 Clks/Quarter Note - Whole+dotted1/2"),
    QStringLiteral("192 Clks/Quarter Note - Two Whole notes"),
};

// Selects the first button when `value` is 0, the second otherwise.
void SelectPair(std::uint8_t value, QRadioButton* zero, QRadioButton* other) {
    (value != 0 ? other : zero)->setChecked(true);
}

} // namespace

// Radio buttons are connected through clicked, which setChecked does not emit, so ShowSettings can
// select them without running a handler. The two sliders use valueChanged, which also fires when
// code moves them; ShowSettings therefore has to block their signals.
void TForm1::ConnectMainPage() {
    Ui::TForm1& ui = *ui_;
    connect(ui.btnMidiChannelUp, &QToolButton::clicked, this, &TForm1::btnMidiChannelUpClick);
    connect(ui.btnMidiChannelDown, &QToolButton::clicked, this, &TForm1::btnMidiChannelDownClick);
    connect(ui.tbarMidiDelay, &QSlider::valueChanged, this, &TForm1::tbarMidiDelayChange);
    connect(ui.tbarMidiClockRate, &QSlider::valueChanged, this, &TForm1::tbarMidiClockRateChange);
    for (QRadioButton* button :
         {ui.rbPriorityLast, ui.rbPriorityHigh, ui.rbPriorityLow, ui.rbPriorityOrig}) {
        // All four share one slot, which tells them apart by the sender's "tag" property.
        connect(button, &QRadioButton::clicked, this, &TForm1::rbPriorityClick);
    }
    // Each handler stores a fixed 0 or 1, so a further button pair needs two handlers and two rows
    // here.
    const std::pair<QRadioButton*, void (TForm1::*)()> radioHandlers[] = {
        {ui.rbArpGateTime50, &TForm1::rbArpGateTime50Click},
        {ui.rbArpGateTime100, &TForm1::rbArpGateTime100Click},
        {ui.rbArpEndNotesOnce, &TForm1::rbArpEndNotesOnceClick},
        {ui.rbArpEndNotesTwice, &TForm1::rbArpEndNotesTwiceClick},
        {ui.rbArpUpDown, &TForm1::rbArpUpDownClick},
        {ui.rbArpDownOnly, &TForm1::rbArpDownOnlyClick},
        {ui.rbSeqTieDisabled, &TForm1::rbSeqTieDisabledClick},
        {ui.rbSeqTieEnabled, &TForm1::rbSeqTieEnabledClick},
        {ui.rbSeqStopModeNormal, &TForm1::rbSeqStopModeNormalClick},
        {ui.rbSeqStopModeEnds, &TForm1::rbSeqStopModeEndsClick},
        {ui.rbClockStartModeUser, &TForm1::rbClockStartModeUserClick},
        {ui.rbClockStartModeClock, &TForm1::rbClockStartModeClockClick},
    };
    for (const auto& [button, handler] : radioHandlers) {
        connect(button, &QRadioButton::clicked, this, handler);
    }
    connect(ui.btnDefaults, &QPushButton::clicked, this, &TForm1::btnDefaultsClick);
    connect(ui.btnGetEESettings, &QPushButton::clicked, this, &TForm1::btnGetEESettingsClick);
    connect(ui.btnSetEESettings, &QPushButton::clicked, this, &TForm1::btnSetEESettingsClick);
    connect(ui.btnLoadSettings, &QPushButton::clicked, this, &TForm1::btnLoadSettingsClick);
    connect(ui.btnSaveSettings, &QPushButton::clicked, this, &TForm1::btnSaveSettingsClick);

    MakeDefaultButton(ui.TabMain, ui.btnSetEESettings);
}

// Copies the record into the controls and never the other way. Call it after anything that
// replaces the record as a whole, as the defaults, load and board-read buttons do; otherwise the
// page goes on showing the old values.
void TForm1::ShowSettings() {
    Ui::TForm1& ui = *ui_;
    const DeviceSettings& s = DeviceSettings_;
    ui.edMidiChannel->setText(QString::number(s.MidiChannel));
    {
        // The track bars show the record; moving them here must not write it back.
        const QSignalBlocker blockDelay(ui.tbarMidiDelay);
        // Both blockers last to the end of this block. While they hold, the sliders' change
        // handlers do not run, so the delay's tool tip and the clock rate's label have to be set
        // by hand in this method.
        const QSignalBlocker blockRate(ui.tbarMidiClockRate);
        ui.tbarMidiDelay->setValue(s.MidiDelay);
        ui.tbarMidiDelay->setToolTip(QString::number(s.MidiDelay));
        // Any value but 0 selects the second button: an ArpGateTime of 3 shows as 100, and the
        // record keeps the 3 until a button is clicked. SequenceTie below is stricter, as only
        // exactly 1 shows as enabled and a 2 shows as disabled.
        SelectPair(s.ArpGateTime, ui.rbArpGateTime50, ui.rbArpGateTime100);
        SelectPair(s.ArpEndNotes, ui.rbArpEndNotesOnce, ui.rbArpEndNotesTwice);
        SelectPair(s.ArpDownMode, ui.rbArpUpDown, ui.rbArpDownOnly);
        (s.SequenceTie == 1 ? ui.rbSeqTieEnabled : ui.rbSeqTieDisabled)->setChecked(true);
        SelectPair(s.SequenceStopMode, ui.rbSeqStopModeNormal, ui.rbSeqStopModeEnds);
        SelectPair(s.ClockStartMode, ui.rbClockStartModeUser, ui.rbClockStartModeClock);
        // The slider limits the value to its own range, and with its signals blocked the limited
        // value does not flow back into the record.
        ui.tbarMidiClockRate->setValue(s.MidiClockRate);
    }
    // The record's value is checked here, not the slider's position, because the record may hold a
    // rate beyond the table. The label then keeps its previous text. A rate of 7, for example,
    // shows the text for 24 clocks per quarter note.
    if (s.MidiClockRate <= kMidiClockRateMax) {
        ui.lblMidiClockRate->setText(kClockRateLabels[s.MidiClockRate]);
    }
    // The order is the meaning of NotePriority: 0 last, 1 high, 2 low, 3 orig. The buttons' "tag"
    // properties must follow the same order, since rbPriorityClick stores them in this field.
    const std::array priorities{ui.rbPriorityLast, ui.rbPriorityHigh, ui.rbPriorityLow,
                                ui.rbPriorityOrig};
    // A value of 4 or more matches no button and leaves the present selection as it is.
    if (s.NotePriority < priorities.size()) {
        priorities[s.NotePriority]->setChecked(true);
    }
    ShowDacAssignments();
}

// Stops at kMidiChannelMax instead of wrapping round; a click at the limit only rewrites the same
// number.
void TForm1::btnMidiChannelUpClick() {
    if (DeviceSettings_.MidiChannel < kMidiChannelMax) {
        ++DeviceSettings_.MidiChannel;
    }
    ui_->edMidiChannel->setText(QString::number(DeviceSettings_.MidiChannel));
}

// The counterpart of the up button, stopping at kMidiChannelMin.
void TForm1::btnMidiChannelDownClick() {
    if (DeviceSettings_.MidiChannel > kMidiChannelMin) {
        --DeviceSettings_.MidiChannel;
    }
    ui_->edMidiChannel->setText(QString::number(DeviceSettings_.MidiChannel));
}

void TForm1::tbarMidiDelayChange() {
    // The cast keeps only the low eight bits, so the slider's range must stay within 0 to 255.
    DeviceSettings_.MidiDelay = static_cast<std::uint8_t>(ui_->tbarMidiDelay->value());
    ui_->tbarMidiDelay->setToolTip(QString::number(DeviceSettings_.MidiDelay));
}

void TForm1::tbarMidiClockRateChange() {
    const int position = ui_->tbarMidiClockRate->value();
    DeviceSettings_.MidiClockRate = static_cast<std::uint8_t>(position);
    // The slider's range must stay within 0 to kMidiClockRateMax, as at() throws for a position
    // outside the table.
    ui_->lblMidiClockRate->setText(kClockRateLabels.at(static_cast<std::size_t>(position)));
}

// Works only as a slot called by a button's signal: sender() is null in a direct call. A button
// without a "tag" property would read as 0 and store the priority for last.
void TForm1::rbPriorityClick() {
    DeviceSettings_.NotePriority = static_cast<std::uint8_t>(sender()->property("tag").toInt());
}

// This and the handlers below store the same 0 or 1 that ShowSettings reads back to choose a
// button, so the two places must change together.
void TForm1::rbArpGateTime50Click() {
    DeviceSettings_.ArpGateTime = 0;
}
void TForm1::rbArpGateTime100Click() {
    DeviceSettings_.ArpGateTime = 1;
}
void TForm1::rbArpEndNotesOnceClick() {
    DeviceSettings_.ArpEndNotes = 0;
}
void TForm1::rbArpEndNotesTwiceClick() {
    DeviceSettings_.ArpEndNotes = 1;
}
void TForm1::rbArpUpDownClick() {
    DeviceSettings_.ArpDownMode = 0;
}
void TForm1::rbArpDownOnlyClick() {
    DeviceSettings_.ArpDownMode = 1;
}
void TForm1::rbSeqTieDisabledClick() {
    DeviceSettings_.SequenceTie = 0;
}
void TForm1::rbSeqTieEnabledClick() {
    DeviceSettings_.SequenceTie = 1;
}
void TForm1::rbSeqStopModeNormalClick() {
    DeviceSettings_.SequenceStopMode = 0;
}
void TForm1::rbSeqStopModeEndsClick() {
    DeviceSettings_.SequenceStopMode = 1;
}
void TForm1::rbClockStartModeUserClick() {
    DeviceSettings_.ClockStartMode = 0;
}
void TForm1::rbClockStartModeClockClick() {
    DeviceSettings_.ClockStartMode = 1;
}

// Changes the record and the page only. The board keeps its settings until btnSetEESettingsClick
// writes the record to it.
void TForm1::btnDefaultsClick() {
    ResetMainSettings(DeviceSettings_);
    ShowSettings();
    // Draws the new values now instead of at the next pass of the event loop.
    repaint();
}

} // namespace quorvane
