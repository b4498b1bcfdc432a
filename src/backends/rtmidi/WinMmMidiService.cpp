#include "WinMmMidiService.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <iostream>

namespace quorvane::rtmidi {

namespace {

// Opens the device as RtMidi would, without a callback, and closes it again at once.
MMRESULT TryOpening(bool input, unsigned device) {
    if (input) {
        HMIDIIN handle = nullptr;
        const MMRESULT result = midiInOpen(&handle, device, 0, 0, CALLBACK_NULL);
        if (result == MMSYSERR_NOERROR) {
            midiInClose(handle);
        }
        return result;
    }
    HMIDIOUT handle = nullptr;
    const MMRESULT result = midiOutOpen(&handle, device, 0, 0, CALLBACK_NULL);
    if (result == MMSYSERR_NOERROR) {
        midiOutClose(handle);
    }
    return result;
}

// Keeps std::cerr quiet for its lifetime. RtMidi's WinMM objects warn there while they are made,
// before an error callback can be set, when a direction has no device: the listing tells the
// user that in its own words.
class CerrHeldOff {
public:
    CerrHeldOff() : saved_(std::cerr.rdbuf(nullptr)) {}
    ~CerrHeldOff() { std::cerr.rdbuf(saved_); }
    CerrHeldOff(const CerrHeldOff&) = delete;
    CerrHeldOff& operator=(const CerrHeldOff&) = delete;

private:
    std::streambuf* saved_;
};

} // namespace

std::optional<MidiService> OpenWinMmMidiService(const ClientNames& names) {
    std::optional<MidiService> service;
    {
        const CerrHeldOff quiet;
        service = OpenRtMidiService(RtMidi::WINDOWS_MM, names);
    }
    if (service) {
        service->explainOpenFailure = &ExplainWinMmOpenFailure;
    }
    return service;
}

std::string ExplainWinMmOpenFailure(bool input, unsigned device, const std::string& shownName) {
    const std::string port = "The MIDI port \"" + shownName + "\"";
    const MMRESULT result = TryOpening(input, device);
    switch (result) {
    case MMSYSERR_ALLOCATED:
        // A WinMM device serves one program at a time.
        return port + " is in use by another program. Close that program, or its use of the "
                      "port, and try again.";
    case MMSYSERR_BADDEVICEID:
    case MMSYSERR_NODRIVER:
    case MIDIERR_NODEVICE:
        return port + " is no longer there (was the interface unplugged?): choose the ports "
                      "again.";
    case MMSYSERR_NOMEM:
        return port + " could not be opened: Windows is short of memory.";
    case MMSYSERR_NOERROR:
        // RtMidi's own opening failed after the device had opened (its buffers or its start),
        // and the device opens now: nothing to tell but to try again.
        return port + " could not be started. Try again.";
    default:
        return port + " could not be opened (WinMM error " + std::to_string(result) + ").";
    }
}

} // namespace quorvane::rtmidi
