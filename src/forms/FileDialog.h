#pragma once

#include "UserDialogs.h"

#include <QList>
#include <QString>
#include <optional>

namespace quorvane {

enum class FileDialogKind { Open, Save };

struct FileFilter {
    QString description;
    QString pattern;

    bool operator==(const FileFilter&) const = default;
};

// The fixed parameters of one file dialog. Open dialogs accept names of files that do not
// exist, save dialogs do not ask about overwriting: the handlers ask for themselves.
struct FileDialogSetup {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QList<FileFilter> filters;
    QString defaultName;      // offered until a name has been chosen; may be empty
    QString defaultExtension; // with its dot, added when the user types a name without one
    QString initialFolder;    // empty: wherever the platform opens
};

// A file dialog that offers the last chosen name again at its next showing.
class FileDialog {
public:
    explicit FileDialog(FileDialogSetup setup) : setup_(std::move(setup)) {}

    const FileDialogSetup& setup() const { return setup_; }
    void setInitialFolder(const QString& folder) { setup_.initialFolder = folder; }
    // The full name chosen last; empty before the first choice.
    const QString& fileName() const { return fileName_; }

    std::optional<QString> execute(QWidget* owner, UserDialogs& dialogs);

private:
    FileDialogSetup setup_;
    QString fileName_;
};

// The seven dialogs of the main window.
FileDialogSetup OpenSettingsDialogSetup();
FileDialogSetup SaveSettingsDialogSetup();
FileDialogSetup OpenSequenceDialogSetup(int sequence);
FileDialogSetup SaveSequenceDialogSetup(int sequence);
FileDialogSetup OpenUpgradeDialogSetup();

} // namespace quorvane
