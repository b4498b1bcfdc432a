#pragma once

#include <RtMidi.h>
#include <cstddef>
#include <memory>
#include <string>

namespace quorvane::rtmidi {

// The calls that the backend and the board simulator make on RtMidi's input and output objects.
// The programs' objects pass them to RtMidi (MakeRtMidiIn, MakeRtMidiOut); tests put a model of
// a MIDI service in their place, to show what a service does that these machines cannot run.
// Every call behaves as RtMidi's call of the same name, its errors and warnings included: they
// go to the error callback once one is set.
class MidiObject {
public:
    virtual ~MidiObject() = default;

    virtual RtMidi::Api getCurrentApi() = 0;
    // The ports that the object can connect to: destinations for an output object, sources for
    // an input object. Numbered afresh at every call; a name that cannot be found is empty.
    virtual unsigned int getPortCount() = 0;
    virtual std::string getPortName(unsigned int portNumber) = 0;
    // Connects the object's own port, named `portName`, to port `portNumber`.
    virtual void openPort(unsigned int portNumber, const std::string& portName) = 0;
    virtual void openVirtualPort(const std::string& portName) = 0;
    virtual void closePort() = 0;
    virtual bool isPortOpen() const = 0;
    virtual void setErrorCallback(RtMidiErrorCallback callback, void* userData) = 0;
};

class MidiInObject : public MidiObject {
public:
    virtual void setCallback(RtMidiIn::RtMidiCallback callback, void* userData) = 0;
    virtual void cancelCallback() = 0;
    virtual void ignoreTypes(bool sysEx, bool time, bool sense) = 0;
};

class MidiOutObject : public MidiObject {
public:
    virtual void sendMessage(const unsigned char* message, std::size_t size) = 0;
};

// RtMidi's own objects on `api`, as clients named `clientName`. They throw RtMidiError when
// RtMidi cannot create them.
std::unique_ptr<MidiInObject> MakeRtMidiIn(RtMidi::Api api, const std::string& clientName);
std::unique_ptr<MidiOutObject> MakeRtMidiOut(RtMidi::Api api, const std::string& clientName);

} // namespace quorvane::rtmidi
