/*
 * Turns the core's messages into Qt message boxes: text and caption become QStrings, read as
 * UTF-8, and the icon becomes Qt's counterpart.
 */
#include "MessageBoxes.h"

namespace quorvane {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    // Reached for None and for a value outside the enumeration, so such a message simply has no
    // icon.
    return QMessageBox::NoIcon;
}

} // namespace

BoxRequest ToBox(const Message& message) {
    return {QString::fromStdString(message.text), QString::fromStdString(message.caption),
            BoxIcon(message.icon)};
}

void BoxMessageSink::show(const Message& message) {
    dialogs_.showMessage(owner_, ToBox(message));
}

} // namespace quorvane
