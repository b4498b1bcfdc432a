#pragma once

#include <QString>

namespace quorvane {

// The folders the editor keeps under the user's Documents folder; all empty when that folder
// is unknown.
struct WorkingFolders {
    QString DocumentsFolder;
    QString ProductFolder;
    QString SettingsFolder;
    QString SequenceFolder;
    QString FirmwareFolder;

    bool operator==(const WorkingFolders&) const = default;
};

// Forms the folder paths under `documentsFolder` and creates each one that is missing, parents
// first. A folder that cannot be created goes unnoticed: its dialogs then open elsewhere.
WorkingFolders PrepareWorkingFolders(const QString& documentsFolder);

} // namespace quorvane
