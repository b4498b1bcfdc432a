/*
 * Builds the tree of working folders below the user's documents folder and returns their paths,
 * creating each level that is missing.
 */
#include "WorkingFolders.h"

#include <QDir>
#include <QFileInfo>

namespace quorvane {

namespace {

// Returns the path whether or not mkdir succeeded, so a returned path is no proof that the folder
// exists.
QString CreateWhenMissing(const QString& parent, const QString& name) {
    const QString path = parent + QLatin1Char('/') + name;
    if (!QFileInfo(path).isDir()) {
        QDir().mkdir(path);
    }
    return path;
}

} // namespace

WorkingFolders PrepareWorkingFolders(const QString& documentsFolder) {
    WorkingFolders folders;
    // Without a documents folder nothing is created and the paths stay as WorkingFolders
    // initialises them.
    if (documentsFolder.isEmpty()) {
        return folders;
    }
    folders.DocumentsFolder = QDir::cleanPath(documentsFolder);
    // A fresh Linux account may not have its Documents folder yet.
    if (!QFileInfo(folders.DocumentsFolder).isDir()) {
        QDir().mkdir(folders.DocumentsFolder);
    }
    // Parents come first, since mkdir creates a single level and fails when the parent is missing.
    const QString company = CreateWhenMissing(folders.DocumentsFolder, "Pellwick");
    folders.ProductFolder = CreateWhenMissing(company, "Quorvane");
    folders.SettingsFolder = CreateWhenMissing(folders.ProductFolder, "Settings");
    folders.SequenceFolder = CreateWhenMissing(folders.ProductFolder, "Sequence");
    folders.FirmwareFolder = CreateWhenMissing(folders.ProductFolder, "Firmware");
    return folders;
}

} // namespace quorvane
