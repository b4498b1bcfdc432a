/*
 * Answers the editor's dialogs without a user: each call is recorded for the test to inspect, and
 * the reply comes from queues, flags or a hook the test set beforehand. With nothing queued, a
 * message box is answered with Ok and a file choice counts as cancelled.
 */
#include "ScriptedDialogs.h"

#include <QApplication>

namespace quorvane::testing {

QMessageBox::StandardButton ScriptedDialogs::showMessage(QWidget*, const BoxRequest& box) {
    // Also notes whether an override cursor was still set when the box appeared.
    boxes.push_back({box, QApplication::overrideCursor() != nullptr});
    if (answers.empty()) {
        return QMessageBox::Ok;
    }
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::chooseFile(QWidget*, const FileDialogSetup& setup,
                                                   const QString& offeredName) {
    fileRequests.push_back({setup, offeredName});
    if (fileChoices.empty()) {
        return std::nullopt;
    }
    // The name is taken out as a plain string: a std::optional<QString> held in a local trips
    // GCC 12's maybe-uninitialized check at -O3.
    const bool chosen = fileChoices.front().has_value();
    QString name = chosen ? std::move(*fileChoices.front()) : QString();
    fileChoices.pop_front();
    if (!chosen) {
        return std::nullopt;
    }
    return name;
}

int ScriptedDialogs::runModal(QDialog& dialog) {
    ++modalRuns;
    // Preset so that a dialog the hook doesn't accept counts as cancelled.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (onModal) {
        onModal(dialog);
    }
    dialog.hide();
    return dialog.result();
}

void ScriptedDialogs::openDocument(QWidget*, const QString& path,
                                   std::function<void(bool taken)> whenDecided) {
    openedDocuments.push_back(path);
    whenDecided(viewerSucceeds);
}

} // namespace quorvane::testing
