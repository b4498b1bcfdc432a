// The CV/DAC page's routing of the five control sources to the board's DACs, and the pitch-bend
// range: five radio groups and a spin box, read from the board and written to it.
#include "DefaultButton.h"
#include "Unit1.h"
#include "settings/DacAssignments.h"
#include "settings/TransferMessages.h"
#include "ui_CvDacPage.h"
#include "ui_Unit1.h"

namespace quorvane {

namespace {

// One source's radio group: the buttons DAC1 to DAC4 and OFF, each tagged with its value.
struct DacGroup {
    std::array<QRadioButton*, 5> buttons;
    const DacValue* source;

    // 1..4 for the first selected button among DAC1 to DAC4; 0 for OFF or nothing selected.
    std::uint8_t value() const {
        for (std::size_t i = 0; i < 4; ++i) {
            if (buttons[i]->isChecked()) {
                return static_cast<std::uint8_t>(buttons[i]->property("tag").toInt());
            }
        }
        return DacOff;
    }

    // Selects the button of `value`; false when no button stands for it.
    bool select(std::uint8_t value) const {
        for (QRadioButton* button : buttons) {
            if (button->property("tag").toInt() == value) {
                button->setChecked(true);
                return true;
            }
        }
        return false;
    }

    QRadioButton* offButton() const { return buttons[4]; }
};

// The groups in the order of the sources' table.
std::array<DacGroup, kDacSources.size()> DacGroups(const Ui::CvDacPage& page) {
    const std::array<std::array<QRadioButton*, 5>, kDacSources.size()> buttons{{
        {page.rbPitchbendDac1, page.rbPitchbendDac2, page.rbPitchbendDac3, page.rbPitchbendDac4,
         page.rbPitchbendDacOff},
        {page.rbModWheelDac1, page.rbModWheelDac2, page.rbModWheelDac3, page.rbModWheelDac4,
         page.rbModWheelDacOff},
        {page.rbVelocityDac1, page.rbVelocityDac2, page.rbVelocityDac3, page.rbVelocityDac4,
         page.rbVelocityDacOff},
        {page.rbManual1Dac1, page.rbManual1Dac2, page.rbManual1Dac3, page.rbManual1Dac4,
         page.rbManual1DacOff},
        {page.rbManual2Dac1, page.rbManual2Dac2, page.rbManual2Dac3, page.rbManual2Dac4,
         page.rbManual2DacOff},
    }};
    std::array<DacGroup, kDacSources.size()> groups{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        groups[i] = {buttons[i], &kDacSources[i]};
    }
    return groups;
}

} // namespace

void TForm1::ConnectDacAssignments() {
    Ui::CvDacPage& page = *cvUi_;
    connect(page.btnGetDacSettings, &QPushButton::clicked, this, &TForm1::btnGetDacSettingsClick);
    connect(page.btnSetDacSettings, &QPushButton::clicked, this, &TForm1::btnSetDacSettingsClick);
    MakeDefaultButton(ui_->TabCV, page.btnSetDacSettings);
}

// A value outside 0..4 leaves its group as it is.
void TForm1::ShowDacAssignments() {
    for (const DacGroup& group : DacGroups(*cvUi_)) {
        group.select(DeviceSettings_.*group.source->field);
    }
}

DacAssignments TForm1::DacAssignmentsOnPage() const {
    DacAssignments assignments;
    for (const DacGroup& group : DacGroups(*cvUi_)) {
        assignments.*group.source->assignment = group.value();
    }
    assignments.PitchbendRange = static_cast<std::uint8_t>(cvUi_->spinPitchbendRange->value());
    return assignments;
}

void TForm1::btnSetDacSettingsClick() {
    const DacAssignments assignments = DacAssignmentsOnPage();
    if (const std::optional<Message> conflict = FindDacConflict(assignments)) {
        ShowMessage(*conflict);
        return;
    }
    if (!RequireOpenLink()) {
        return;
    }
    ShowMessage(WriteOutcome(WriteDacAssignments(link_, DeviceSettings_, assignments)));
}

void TForm1::btnGetDacSettingsClick() {
    if (!RequireOpenLink()) {
        return;
    }
    auto range = static_cast<std::uint8_t>(cvUi_->spinPitchbendRange->value());
    const int accumulator = ReadDacAssignments(link_, DeviceSettings_, range);
    cvUi_->spinPitchbendRange->setValue(range);
    // A value the board reports beyond DAC4 shows as OFF; the field keeps it.
    for (const DacGroup& group : DacGroups(*cvUi_)) {
        if (!group.select(DeviceSettings_.*group.source->field)) {
            group.offButton()->setChecked(true);
        }
    }
    ShowSettings();
    repaint();
    ShowMessage(ReadOutcome(accumulator));
}

} // namespace quorvane
