#pragma once

#include "firmware/FirmwareUpload.h"

namespace quorvane::testing {

// An upload's progress that nobody watches.
class NoProgress final : public UploadProgress {
public:
    void Begin(int) override {}
    void Step() override {}
    void End() override {}
    void RunPendingEvents() override {}
};

} // namespace quorvane::testing
