/*
 * Runs a service command as two exchanges, the command itself and then a reset, and turns the
 * first failure into a message.
 */
#include "firmware/ServiceCommands.h"

#include "link/DeviceProtocol.h"

namespace quorvane {

namespace {

std::optional<Message> CommandThenReset(MidiLink& link, std::uint8_t command) {
    // A closed link or a missing reply counts as not acknowledged too, and no reset is sent then.
    if (SendCommand(link, command) != ExchangeDone) {
        return Message{"Quorvane did not acknowledge command .", "Error!"};
    }
    if (SendCommand(link, kCommandReset) != ExchangeDone) {
        return Message{"Quorvane did not reset.", "Error!"};
    }
    return std::nullopt;
}

} // namespace

std::optional<Message> LaunchBootloader(MidiLink& link) {
    return CommandThenReset(link, kCommandLaunchBootloader);
}

std::optional<Message> FactoryReset(MidiLink& link) {
    return CommandThenReset(link, kCommandFactoryReset);
}

} // namespace quorvane
