#pragma once
// Files from elsewhere read by a separate process of ours.
//
// Some file formats are read by libraries that can loop forever, read
// outside their buffers or eat all memory on a crafted file; no check of
// ours before the call can rule that out. Such a file is handed to the
// reading helper (VandrelDbExplorerReader, built and placed beside the
// program), which runs under limits: address space and processor time
// (setrlimit), a wall-clock limit, and a limit on how long it may go without
// a sign of progress. Whatever the helper does, the calling process goes on:
// a helper that hangs is killed, one that crashes or runs out of memory is
// reported, and the caller turns the report into its own error.
//
// Parent side: Run(). Child side: the helper's main calls Progress() while it
// works and ends with Finish().

#include <QString>
#include <QStringList>

namespace IsolatedProcess {

struct Limits {
    quint64 memoryBytes = quint64(4) << 30; // address space of the helper
    int cpuSeconds = 600;
    int wallSeconds = 900;
    // Longest stretch without a sign of progress: a library call that loops
    // stops reporting, while a large file that reads well keeps reporting.
    int quietSeconds = 5;
};

struct Result {
    enum Status { Ok, Reported, Failed } status = Ok;
    // Reported: the helper's own message, complete. Failed: why the helper
    // did not finish, a clause to follow "Cannot read <file>: ".
    QString text;
};

// The file name of the helper program.
inline const QString HelperName = QStringLiteral("VandrelDbExplorerReader");

// The helper program: beside the running program, else in the build tree the
// program was built in; empty when there is none.
QString HelperProgram();

// Runs the helper with arguments (its first argument names what it reads)
// and waits for it, inside the limits.
Result Run(const QStringList &arguments, const Limits &limits = Limits());

// In the helper: why it stops when memory ran out, a clause to follow
// "Cannot read <file>: " that names the limit.
QString OutOfMemory();

// In the helper: a sign of progress, cheap enough to call once per row. The
// helper gives the first one before it touches its file.
void Progress();

// In the helper: ends the process at once (no exit handlers run: a library's
// state is not trusted after it read a hostile file). An empty message means
// success; otherwise the message is the helper's report.
[[noreturn]] void Finish(const QString &message = QString());

} // namespace IsolatedProcess
