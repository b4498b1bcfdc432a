#pragma once

#include "link/MidiLink.h"

#include <gtest/gtest.h>

namespace quorvane::testing {

// Lists the service's ports, selects the first output and the first input and opens them, as a
// test connects a link to a service that offers nothing but the board. Fails, saying which step
// did, when the service lists no ports or a port refuses to open.
::testing::AssertionResult OpenFirstPorts(MidiLink& link);

} // namespace quorvane::testing
