/*
 * Wraps Qt's event dispatch in a catch, so an exception from a handler ends that one event and
 * goes to reportError.
 */
#include "QuorvaneApplication.h"

#include "ErrorBox.h"

#include <exception>

namespace quorvane {

QuorvaneApplication::QuorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Quorvane"));
}

void QuorvaneApplication::reportError(const QString& message) {
    if (dialogs_ != nullptr) {
        // activeWindow() is null when no window of the program has the focus; the box then has no
        // owner.
        dialogs_->showMessage(activeWindow(), StandardErrorBox(message));
    }
}

bool QuorvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportError(QString::fromUtf8(error.what()));
    } catch (...) {
        // Errors of unknown kind carry no text of their own.
        reportError(QString());
    }
    // After an exception the event counts as not handled.
    return false;
}

} // namespace quorvane
