/*
 * Puts RtMidi's input and output classes behind the MidiInObject and MidiOutObject interfaces. A
 * shared template owns the RtMidi object and forwards the calls common to both directions; the
 * derived classes add receiving and sending. The two factory functions hand the finished object to
 * the caller as its sole owner.
 */
#include "MidiObjects.h"

namespace quorvane::rtmidi {

namespace {

// Passes each call to the RtMidi object of type `Object`.
template <typename Object, typename Interface> class RtMidiObject : public Interface {
public:
    RtMidiObject(RtMidi::Api api, const std::string& clientName) : object_(api, clientName) {}

    // Asked of the object, not remembered from the constructor: RtMidi falls back to another API
    // when the requested one is not compiled in.
    RtMidi::Api getCurrentApi() override { return object_.getCurrentApi(); }
    unsigned int getPortCount() override { return object_.getPortCount(); }
    std::string getPortName(unsigned int portNumber) override {
        return object_.getPortName(portNumber);
    }
    void openPort(unsigned int portNumber, const std::string& portName) override {
        object_.openPort(portNumber, portName);
    }
    void openVirtualPort(const std::string& portName) override {
        object_.openVirtualPort(portName);
    }
    void closePort() override { object_.closePort(); }
    bool isPortOpen() const override { return object_.isPortOpen(); }
    void setErrorCallback(RtMidiErrorCallback callback, void* userData) override {
        object_.setErrorCallback(callback, userData);
    }

protected:
    // Held by value, so destroying the wrapper also runs RtMidi's destructor.
    Object object_;
};

class RtMidiInObject final : public RtMidiObject<RtMidiIn, MidiInObject> {
public:
    using RtMidiObject::RtMidiObject;

    // RtMidi keeps `userData` as a bare pointer, which must stay valid while the callback can run.
    void setCallback(RtMidiIn::RtMidiCallback callback, void* userData) override {
        object_.setCallback(callback, userData);
    }
    void cancelCallback() override { object_.cancelCallback(); }
    // True drops a kind of message: (false, true, true) lets SysEx through and discards timing and
    // active sensing.
    void ignoreTypes(bool sysEx, bool time, bool sense) override {
        object_.ignoreTypes(sysEx, time, sense);
    }
};

class RtMidiOutObject final : public RtMidiObject<RtMidiOut, MidiOutObject> {
public:
    using RtMidiObject::RtMidiObject;

    // A normal return does not prove delivery, since RtMidi reports some failures only through the
    // error callback.
    void sendMessage(const unsigned char* message, std::size_t size) override {
        object_.sendMessage(message, size);
    }
};

} // namespace

std::unique_ptr<MidiInObject> MakeRtMidiIn(RtMidi::Api api, const std::string& clientName) {
    return std::make_unique<RtMidiInObject>(api, clientName);
}

std::unique_ptr<MidiOutObject> MakeRtMidiOut(RtMidi::Api api, const std::string& clientName) {
    return std::make_unique<RtMidiOutObject>(api, clientName);
}

} // namespace quorvane::rtmidi
