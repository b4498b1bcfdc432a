#pragma once

#include "Messages.h"

#include <ostream>

namespace quorvane {

// Lets test failures show a message as text rather than as raw bytes.
inline void PrintTo(const Message& message, std::ostream* out) {
    *out << '"' << message.text << "\" / \"" << message.caption << "\" / icon "
         << static_cast<int>(message.icon);
}

} // namespace quorvane
