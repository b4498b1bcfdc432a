#pragma once

#include <QApplication>

namespace quorvane {

// Shows the busy cursor for its lifetime and then puts back the cursor that was in force, also
// when the work ends in an error.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace quorvane
