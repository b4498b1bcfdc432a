#pragma once

#include "Messages.h"
#include "UserDialogs.h"

namespace quorvane {

// The box that shows one of the core's messages.
BoxRequest ToBox(const Message& message);

// Shows the messages of core operations in boxes owned by one window.
class BoxMessageSink final : public MessageSink {
public:
    BoxMessageSink(UserDialogs& dialogs, QWidget* owner) : dialogs_(dialogs), owner_(owner) {}

    void show(const Message& message) override;

private:
    UserDialogs& dialogs_;
    QWidget* owner_;
};

} // namespace quorvane
