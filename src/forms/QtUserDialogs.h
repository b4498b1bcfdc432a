#pragma once

#include "UserDialogs.h"

#include <QObject>
#include <QStringList>

namespace quorvane {

// The desktop's program that hands a file to the application for its type: it is run with
// `arguments` and then the file, and exits with 0 once an application has taken the file.
// Windows has none: there the shell's "open" verb takes the document.
struct DocumentOpener {
    QString program = QStringLiteral("xdg-open");
    QStringList arguments;
};

// The real dialogs: Qt message boxes, Qt's own file dialog and the desktop's way to open a
// document (each system's in a file of its own).
class QtUserDialogs final : public UserDialogs {
public:
    explicit QtUserDialogs(DocumentOpener opener = {});
    // Openers still running are ended, without a verdict.
    ~QtUserDialogs() override;

    QMessageBox::StandardButton showMessage(QWidget* owner, const BoxRequest& box) override;
    std::optional<QString> chooseFile(QWidget* owner, const FileDialogSetup& setup,
                                      const QString& offeredName) override;
    int runModal(QDialog& dialog) override;
    void openDocument(QWidget* owner, const QString& path,
                      std::function<void(bool taken)> whenDecided) override;

private:
    DocumentOpener opener_;
    QObject openersStillRunning_; // parent of the openers until each has ended
};

} // namespace quorvane
