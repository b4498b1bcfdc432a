#pragma once

#include "FileDialog.h"
#include "UserDialogs.h"

#include <deque>
#include <functional>
#include <vector>

namespace quorvane::testing {

// Answers in the user's place: records every box and file dialog, answers from queues (OK and
// Cancel when they run dry) and lets a test act on the editor's own modal dialogs.
class ScriptedDialogs final : public UserDialogs {
public:
    struct ShownBox {
        BoxRequest box;
        bool busyCursor; // whether the busy cursor was still up when the box came
    };
    struct FileRequest {
        FileDialogSetup setup;
        QString offeredName;
    };

    QMessageBox::StandardButton showMessage(QWidget* owner, const BoxRequest& box) override;
    std::optional<QString> chooseFile(QWidget* owner, const FileDialogSetup& setup,
                                      const QString& offeredName) override;
    int runModal(QDialog& dialog) override;
    // Records the document and gives the verdict `viewerSucceeds` at once.
    void openDocument(QWidget* owner, const QString& path,
                      std::function<void(bool taken)> whenDecided) override;

    std::vector<ShownBox> boxes;
    std::deque<QMessageBox::StandardButton> answers;

    std::vector<FileRequest> fileRequests;
    std::deque<std::optional<QString>> fileChoices;

    // Acts on a dialog while it is shown; closing it with accept() makes the result OK.
    std::function<void(QDialog&)> onModal;
    int modalRuns = 0;

    std::vector<QString> openedDocuments;
    bool viewerSucceeds = true;
};

} // namespace quorvane::testing
