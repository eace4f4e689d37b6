#pragma once
// The Firebird client's shutdown, in a process whose threads may still be in
// database calls when the process is asked to stop.
//
// The client shuts itself down (every attachment closed, its objects freed)
// from a thread of its own when the process gets SIGTERM or SIGINT, and again
// at exit(). Run while other threads still work on their attachments, that
// shutdown frees what they use and the process dies of a fault: an Apache
// child stopped or restarted while its request threads were in calls.
//
// Once HoldClientShutdown has been called, the client asks before it shuts
// down: on a signal it is refused, and at exit() while `busy()` says threads
// still work; the process's owner shuts it down itself with ShutdownClient
// once they have ended.
#include <chrono>

namespace orv::fb {

// `busy` is called from the client's shutdown, on any thread: it reads an
// atomic and takes no lock. A second call changes nothing.
using BusyCheck = bool (*)();
void HoldClientShutdown(BusyCheck busy);

// Shuts the client down now, waiting at most `wait` for its attachments to
// close; for when no thread uses it any more. True when it did.
bool ShutdownClient(std::chrono::milliseconds wait);

// The attachments of the process not ended yet, the idle ones of its pools
// included.
int OpenAttachments();

// For a process about to exit whose threads no longer use the client: when
// none of its attachments is open any more, the client's own shutdown at
// exit() is skipped (it would only end the client's threads and free its
// memory, some 50 ms the process's parent waits for; an attachment opened
// after all brings it back) and true is returned; otherwise nothing changes
// and the owner calls ShutdownClient.
bool LeaveClient();

}  // namespace orv::fb
