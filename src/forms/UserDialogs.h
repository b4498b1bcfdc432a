#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

namespace quorvane {

struct FileDialogSetup;

// One modal message box: its text, caption, icon and buttons.
struct BoxRequest {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;

    bool operator==(const BoxRequest&) const = default;
};

// Everything through which the editor asks the user something or hands work to the desktop.
// The program uses the Qt implementation; tests answer in its place.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // Shows the box modally and returns the button pressed.
    virtual QMessageBox::StandardButton showMessage(QWidget* owner, const BoxRequest& box) = 0;
    // Shows a file dialog offering `offeredName`; the chosen full name, nullopt when cancelled.
    virtual std::optional<QString> chooseFile(QWidget* owner, const FileDialogSetup& setup,
                                              const QString& offeredName) = 0;
    // Shows one of the editor's own dialogs modally and returns its result code.
    virtual int runModal(QDialog& dialog) = 0;
    // Hands an existing document to the desktop's application for its type and returns without
    // waiting for it. `whenDecided` gets the verdict (true: an application took the document) on
    // the UI thread, before this returns or later, once at most: never after `owner` (when given)
    // or these dialogs have gone.
    virtual void openDocument(QWidget* owner, const QString& path,
                              std::function<void(bool taken)> whenDecided) = 0;
};

} // namespace quorvane
