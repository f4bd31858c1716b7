#pragma once
// SIGTERM (a desktop logout, `kill <pid>`) ends the program the way Quit
// does. The signal handler only writes a byte to a pipe; the event loop
// reads it and runs the action installed here, on the user-interface
// thread. Client libraries may install a SIGTERM handler of their own when
// they first connect (Firebird's engine does, and the signal then no longer
// ends the program): keepHandler, run after every connection opens, puts
// this one back.

#include <functional>

namespace TerminationSignal {

// Installs the handler; onTerminate runs on the thread that calls this (the
// user-interface thread, with its event loop running). Once per process.
void install(std::function<void()> onTerminate);

// Puts the handler back where another replaced it; nothing before install.
void keepHandler();

} // namespace TerminationSignal
