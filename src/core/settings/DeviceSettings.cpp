/*
 * Copies the DAC fields into a fresh default record, which then replaces the caller's settings.
 */
#include "settings/DeviceSettings.h"

#include "settings/DacSources.h"

namespace quorvane {

void ResetMainSettings(DeviceSettings& settings) {
    DeviceSettings kept;
    for (const DacValue& source : kDacSources) {
        kept.*source.field = settings.*source.field;
    }
    settings = kept;
}

} // namespace quorvane
