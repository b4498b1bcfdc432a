#pragma once

// The user's requests to stop the program while it runs: Ctrl-C (SIGINT) and a request to end it
// (SIGTERM; on Windows also Ctrl-Break and the closing of its console window). One implementation
// per platform.
namespace quorvane::platform {

// From now on the first request is only noted; a second one ends the program at once with the
// status of the first. Requests that the program was started to ignore (a shell's background
// job) stay ignored. Forgets any earlier request.
void StartNotingInterrupts();
// Puts back what a request did before StartNotingInterrupts.
void StopNotingInterrupts();
// The exit status that the first request stands for, as a shell reports a program ended by its
// signal: 130 for Ctrl-C, 143 for a request to end. 0 while there has been none.
int InterruptExitStatus();

} // namespace quorvane::platform
