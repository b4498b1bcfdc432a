#include "QtUserDialogs.h"

#include "FileDialog.h"

#include <QFileDialog>
#include <QProcess>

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

// Qt's way to the desktop reports success once the opener has started, even when nothing can
// show the file; the opener's exit code tells. The file goes to it as one argument, never
// through a shell. Without a desktop of its own the opener runs the viewer itself and stays
// until the viewer closes, so one still running after the wait has handed the file over; it is
// left to run with its output going nowhere (a viewer writing into the pipe of a finished
// process would die of it), and ended, not its viewer, when the dialogs go.
bool QtUserDialogs::openDocument(const QString& path) {
    auto* process = new QProcess(&openersStillRunning_);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(opener_.program, opener_.arguments + QStringList{path});
    process->waitForFinished(static_cast<int>(opener_.verdictWait.count()));
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool taken = process->error() == QProcess::UnknownError &&
                       process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return taken;
}

} // namespace quorvane
