// The page's buttons that read the main settings from the board and write them to it.
#include "BusyCursor.h"
#include "Unit1.h"
#include "settings/SettingsTransfer.h"

namespace quorvane {

// Tells the user itself when no interface is open, so callers just return on false and show no
// second box.
bool TForm1::RequireOpenLink() {
    if (link_.IsMidiOpen()) {
        return true;
    }
    ShowBox(QStringLiteral("No MIDI interface selected."), QStringLiteral("Error!"));
    return false;
}

void TForm1::btnGetEESettingsClick() {
    if (!RequireOpenLink()) {
        return;
    }
    // Stays 0 only when the whole transfer succeeded; any other result leads to the error box,
    // which does not say which value failed.
    int accumulator = 0;
    {
        const BusyCursor busy;
        accumulator = ReadMainSettings(link_, DeviceSettings_);
        // Runs after a failed read too, so the page matches whatever the record now holds.
        ShowSettings();
        repaint();
    }
    if (accumulator != 0) {
        ShowBox(QStringLiteral("One or more values not read."), QStringLiteral("Error!"));
    } else {
        ShowBox(QStringLiteral("All values successfully received."),
                QStringLiteral("Data Read OK!"));
    }
}

void TForm1::btnSetEESettingsClick() {
    if (!RequireOpenLink()) {
        return;
    }
    int accumulator = 0;
    {
        // The inner block ends the busy cursor before a result box waits for the user.
        const BusyCursor busy;
        accumulator = WriteMainSettings(link_, DeviceSettings_);
    }
    if (accumulator != 0) {
        ShowBox(QStringLiteral("One or more values not written."), QStringLiteral("Error!"));
    } else {
        ShowBox(QStringLiteral("All values successfully written."),
                QStringLiteral("Data Send OK!"));
    }
}

} // namespace quorvane
