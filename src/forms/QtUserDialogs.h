#pragma once

#include "UserDialogs.h"

#include <QObject>
#include <QStringList>
#include <chrono>

namespace quorvane {

// The desktop's program that hands a file to the application for its type: it is run with
// `arguments` and then the file, and exits with 0 once an application has taken the file.
struct DocumentOpener {
    QString program = QStringLiteral("xdg-open");
    QStringList arguments;
    // How long the window waits for its verdict.
    std::chrono::milliseconds verdictWait{2000};
};

// The real dialogs: Qt message boxes, Qt's own file dialog and the desktop's document opener.
class QtUserDialogs final : public UserDialogs {
public:
    explicit QtUserDialogs(DocumentOpener opener = {});

    QMessageBox::StandardButton showMessage(QWidget* owner, const BoxRequest& box) override;
    std::optional<QString> chooseFile(QWidget* owner, const FileDialogSetup& setup,
                                      const QString& offeredName) override;
    int runModal(QDialog& dialog) override;
    bool openDocument(const QString& path) override;

private:
    DocumentOpener opener_;
    QObject openersStillRunning_; // parent of the openers that outlast their verdict wait
};

} // namespace quorvane
