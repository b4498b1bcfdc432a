/*
 * Turns a message into a critical box with OK; "Failed" gains a full stop, "Failed!" does not.
 */
#include "ErrorBox.h"

namespace quorvane {

BoxRequest StandardErrorBox(const QString& message) {
    QString text = message;
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) {
        text += QLatin1Char('.');
    }
    return {text, QStringLiteral("Quorvane"), QMessageBox::Critical, QMessageBox::Ok};
}

} // namespace quorvane
