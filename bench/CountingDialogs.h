#pragma once

#include "UserDialogs.h"

namespace quorvane::bench {

// Answers in the user's place without showing anything: every message box is counted and
// closed with its first button, file dialogs are cancelled, documents are not opened.
class CountingDialogs final : public UserDialogs {
public:
    QMessageBox::StandardButton showMessage(QWidget*, const BoxRequest&) override {
        ++boxes;
        return QMessageBox::Ok;
    }
    std::optional<QString> chooseFile(QWidget*, const FileDialogSetup&, const QString&) override {
        return std::nullopt;
    }
    int runModal(QDialog&) override { return QDialog::Rejected; }
    void openDocument(QWidget*, const QString&, std::function<void(bool)> whenDecided) override {
        whenDecided(false);
    }

    int boxes = 0;
};

} // namespace quorvane::bench
