// The page's buttons that save the main settings to a settings file and load them back, and
// the overwrite question that every save asks.
#include "BusyCursor.h"
#include "ErrorBox.h"
#include "Unit1.h"
#include "settings/SettingsFile.h"

#include <QFileInfo>

namespace quorvane {

bool TForm1::ConfirmOverwrite(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) {
        return true;
    }
    const BoxRequest question{QStringLiteral("File already exists. Overwrite?"),
                              QStringLiteral("Confirm Overwrite"), QMessageBox::Warning,
                              QMessageBox::Ok | QMessageBox::Cancel};
    return dialogs_.showMessage(this, question) == QMessageBox::Ok;
}

void TForm1::btnSaveSettingsClick() {
    const std::optional<QString> fileName = SaveSettingsDialog.execute(this, dialogs_);
    if (!fileName) {
        return;
    }
    if (!ConfirmOverwrite(*fileName)) {
        return;
    }
    std::optional<Message> failure;
    {
        const BusyCursor busy;
        failure = SaveSettingsFile(fileName->toStdString(), DeviceSettings_);
    }
    // The box that the event loop shows for an error it catches, shown from here: an error
    // thrown through Qt's frames would skip them.
    if (failure) {
        dialogs_.showMessage(this, StandardErrorBox(QString::fromStdString(failure->text)));
    }
}

void TForm1::btnLoadSettingsClick() {
    const std::optional<QString> fileName = OpenSettingsDialog.execute(this, dialogs_);
    if (!fileName) {
        return;
    }
    const BusyCursor busy;
    LoadSettingsFile(fileName->toStdString(), DeviceSettings_);
    ShowSettings();
    repaint();
}

} // namespace quorvane
