#pragma once

#include "UserDialogs.h"

namespace quorvane {

// The standard error box: the message, with a full stop added when its last character sorts
// after the full stop; caption "Quorvane", error icon and OK.
BoxRequest StandardErrorBox(const QString& message);

} // namespace quorvane
