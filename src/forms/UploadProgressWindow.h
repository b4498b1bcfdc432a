#pragma once

#include "firmware/FirmwareUpload.h"

class QWidget;

namespace quorvane {

class TfrmProgress;

// Shows an upload's progress in the progress window, centred over the main window. The window
// is not modal; while it is up, the main window's pending events run after every message.
class UploadProgressWindow final : public UploadProgress {
public:
    UploadProgressWindow(TfrmProgress& window, QWidget& owner) : window_(window), owner_(owner) {}

    void Begin(int maximum) override;
    void Step() override;
    void End() override;
    void RunPendingEvents() override;

private:
    TfrmProgress& window_;
    QWidget& owner_;
};

} // namespace quorvane
