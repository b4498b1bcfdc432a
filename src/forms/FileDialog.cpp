/*
 * Runs file dialogs from fixed setups and remembers the chosen name. The setup functions supply
 * titles, filters and default names; execute passes them to UserDialogs and keeps the answer only
 * when a name came back.
 */
#include "FileDialog.h"

namespace quorvane {

namespace {

// These lists are built during static initialization, so the setup functions must not be called
// from another file's static initializers.
const QList<FileFilter> kSettingsOpenFilters{{"Settings File (*.ini)", "*.ini"},
                                             {"All Files (*.*)", "*.*"}};
const QList<FileFilter> kSequenceFilters{{"Sequence Files (*.syx)", "*.syx"},
                                         {"All Files (*.*)", "*.*"}};

} // namespace

std::optional<QString> FileDialog::execute(QWidget* owner, UserDialogs& dialogs) {
    const QString offered = fileName_.isEmpty() ? setup_.defaultName : fileName_;
    std::optional<QString> chosen = dialogs.chooseFile(owner, setup_, offered);
    // A missing and an empty name both end as nullopt and leave fileName_ alone, so the earlier
    // choice is offered again next time.
    if (chosen && !chosen->isEmpty()) {
        fileName_ = *chosen;
        return chosen;
    }
    return std::nullopt;
}

FileDialogSetup OpenSettingsDialogSetup() {
    return {FileDialogKind::Open,
            "Open Halvorn Settings",
            kSettingsOpenFilters,
            "MyHalvornSettings.ini",
            ".ini",
            {}};
}

FileDialogSetup SaveSettingsDialogSetup() {
    // This one's second filter reads "All Files", without the pattern in brackets.
    return {FileDialogKind::Save,
            "Save Halvorn Settings",
            {{"Settings File (*.ini)", "*.ini"}, {"All Files", "*.*"}},
            "MyHalvornSettings.ini",
            ".ini",
            {}};
}

FileDialogSetup OpenSequenceDialogSetup(int sequence) {
    return {FileDialogKind::Open,
            QString("Open Sequence %1").arg(sequence),
            kSequenceFilters,
            "MySequence.syx",
            ".syx",
            {}};
}

// With no default name, the dialog offers an empty one until a file has been chosen; for sequence
// 3 the title is "Save Sequence 3".
FileDialogSetup SaveSequenceDialogSetup(int sequence) {
    return {FileDialogKind::Save,
            QString("Save Sequence %1").arg(sequence),
            kSequenceFilters,
            {},
            ".syx",
            {}};
}

FileDialogSetup OpenUpgradeDialogSetup() {
    return {FileDialogKind::Open,
            "Open Firmware Upgrade File",
            {{"Firmware Files (*.syx)", "*.syx"}, {"All Files (*.*)", "*.*"}},
            {},
            ".syx",
            {}};
}

} // namespace quorvane
