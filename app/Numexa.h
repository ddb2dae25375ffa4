#pragma once

// Builds the calculator window, runs the event loop until it is closed and
// reports whatever escapes from it. Always returns 0.
extern "C" int FMXmain();
