#pragma once

#include "UserDialogs.h"
#include "link/MidiBackend.h"

#include <QString>

namespace quorvane {

// What the editor gets from outside: the MIDI service, the dialogs, the user's Documents
// folder (empty when the platform does not know it) and the folder of the program's own file,
// where the manuals lie.
struct EditorEnvironment {
    MidiBackend& backend;
    UserDialogs& dialogs;
    QString documentsFolder;
    QString programFolder;
};

} // namespace quorvane
