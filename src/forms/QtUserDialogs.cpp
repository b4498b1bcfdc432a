#include "QtUserDialogs.h"

#include "FileDialog.h"

#include <QFileDialog>

namespace quorvane {

namespace {

// Qt reads a filter's patterns from its last bracketed group, and the dialog hides that group
// when showing the list, so each description is shown exactly as given. "*.*" means every
// file, as it does on Windows, not only names with a dot.
QStringList NameFilters(const QList<FileFilter>& filters) {
    QStringList result;
    for (const FileFilter& filter : filters) {
        const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : filter.pattern;
        result << QStringLiteral("%1 (%2)").arg(filter.description, pattern);
    }
    return result;
}

} // namespace

QtUserDialogs::QtUserDialogs(DocumentOpener opener) : opener_(std::move(opener)) {}

QMessageBox::StandardButton QtUserDialogs::showMessage(QWidget* owner, const BoxRequest& box) {
    QMessageBox messageBox(box.icon, box.caption, box.text, box.buttons, owner);
    return static_cast<QMessageBox::StandardButton>(messageBox.exec());
}

std::optional<QString> QtUserDialogs::chooseFile(QWidget* owner, const FileDialogSetup& setup,
                                                 const QString& offeredName) {
    QFileDialog dialog(owner, setup.title);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails |
                      QFileDialog::DontConfirmOverwrite);
    const bool save = setup.kind == FileDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters(setup.filters));
    dialog.setDefaultSuffix(setup.defaultExtension.mid(1));
    if (!setup.initialFolder.isEmpty()) {
        dialog.setDirectory(setup.initialFolder);
    }
    if (!offeredName.isEmpty()) {
        dialog.selectFile(offeredName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

int QtUserDialogs::runModal(QDialog& dialog) {
    return dialog.exec();
}

} // namespace quorvane
