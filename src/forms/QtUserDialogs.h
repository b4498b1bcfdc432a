#pragma once

#include "UserDialogs.h"

namespace quorvane {

// The real dialogs: Qt message boxes, Qt's own file dialog and the desktop's document viewer.
class QtUserDialogs final : public UserDialogs {
public:
    QMessageBox::StandardButton showMessage(QWidget* owner, const BoxRequest& box) override;
    std::optional<QString> chooseFile(QWidget* owner, const FileDialogSetup& setup,
                                      const QString& offeredName) override;
    int runModal(QDialog& dialog) override;
    bool openDocument(const QString& path) override;
};

} // namespace quorvane
