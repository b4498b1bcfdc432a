#pragma once

#include "UserDialogs.h"

#include <stdexcept>

namespace quorvane {

// An error that a handler leaves to the event loop, which shows it in the standard error box.
class EditorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The standard error box: the message, with a full stop added when its last character sorts
// after the full stop; caption "Quorvane", error icon and OK.
BoxRequest StandardErrorBox(const QString& message);

} // namespace quorvane
