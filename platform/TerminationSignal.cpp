/*
 * Turns SIGTERM into a call on the event-loop thread. The handler only writes a byte to a
 * non-blocking pipe; a QSocketNotifier on the read end drains it and runs onTerminate. install
 * must run first; keepHandler puts the handler back when another one has replaced it.
 */
#include "TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int wakeFds[2] = {-1, -1};
bool installed = false;

extern "C" void onTerminationSignal(int)
{
    // write can change errno, and the interrupted code may still read it.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
    errno = saved;
}

void setHandler()
{
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts restart instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

namespace TerminationSignal {

void install(std::function<void()> onTerminate)
{
    if (installed) return;
    // When the pipe cannot be made, installed stays false: no handler is set and keepHandler does
    // nothing.
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto *notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onTerminate = std::move(onTerminate)] {
        char bytes[16];
        // Drains every pending byte, so several signals before one wake-up give one call.
        while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
        }
        onTerminate();
    });
    installed = true;
    setHandler();
}

void keepHandler()
{
    if (!installed) return;
    struct sigaction current = {};
    if (::sigaction(SIGTERM, nullptr, &current) != 0) return;
    // With SA_SIGINFO the handler is held in sa_sigaction, so sa_handler is compared only without
    // that flag.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == onTerminationSignal) return;
    setHandler();
}

} // namespace TerminationSignal
