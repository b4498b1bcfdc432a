#pragma once

#include "UserDialogs.h"

#include <QApplication>

namespace quorvane {

// The application object: titled "Quorvane", and an error that escapes an event handler is
// shown in the standard error box instead of ending the program.
class QuorvaneApplication final : public QApplication {
public:
    QuorvaneApplication(int& argc, char** argv);

    // Where the error box goes; without dialogs errors are only swallowed.
    void setDialogs(UserDialogs* dialogs) { dialogs_ = dialogs; }
    void reportError(const QString& message);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    UserDialogs* dialogs_ = nullptr;
};

} // namespace quorvane
