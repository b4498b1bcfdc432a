/*
 * Enumerates, selects and opens in that order and stops at the first failure, so the selection
 * stays untouched when enumeration gives 0.
 */
#include "FirstPorts.h"

namespace quorvane::testing {

::testing::AssertionResult OpenFirstPorts(MidiLink& link) {
    if (link.EnumerateMidiPorts() == 0) {
        return ::testing::AssertionFailure()
               << "EnumerateMidiPorts gave 0: no ports in a direction, or the link was open";
    }
    link.SelectedInputPort = 0;
    link.SelectedOutputPort = 0;
    if (const int opened = link.OpenMidi(); opened != 0) {
        return ::testing::AssertionFailure() << "OpenMidi gave " << opened;
    }
    return ::testing::AssertionSuccess();
}

} // namespace quorvane::testing
