#include "IsolatedProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace IsolatedProcess {
namespace {

// The helper's exit code when it reports an error of its own.
constexpr int reportedCode = 3;
// Before its report the helper writes only progress marks.
constexpr char reportMark = '!';

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves terabytes of address space for its shadow, so a
// limit on the address space would stop the sanitized helper at its start;
// the sanitizer's own limit on resident memory stands in for it.
constexpr bool limitAddressSpace = false;
#else
constexpr bool limitAddressSpace = true;
#endif

QString sizeText(quint64 bytes)
{
    return bytes >= (quint64(1) << 30) && bytes % (quint64(1) << 30) == 0
               ? QStringLiteral("%1 GB").arg(bytes >> 30)
               : QStringLiteral("%1 MB").arg(bytes >> 20);
}

QString memoryClause(quint64 bytes)
{
    return QStringLiteral("reading it needs more than the %1 of memory the reader may use.").arg(sizeText(bytes));
}

// The resident memory of a running process; 0 when it cannot be told.
quint64 residentBytes(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readLine().split(' ');
    return fields.size() > 1 ? fields[1].toULongLong() * quint64(::sysconf(_SC_PAGESIZE)) : 0;
}

void writeAll(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= size_t(n);
    }
}

} // namespace

QString HelperProgram()
{
    QStringList folders;
    if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
#ifdef VDX_HELPER_DIR
    folders << QStringLiteral(VDX_HELPER_DIR);
#endif
    for (const QString &folder : folders) {
        const QFileInfo file(folder + QLatin1Char('/') + HelperName);
        if (file.isFile() && file.isExecutable()) return file.absoluteFilePath();
    }
    return QString();
}

Result Run(const QStringList &arguments, const Limits &limits)
{
    const QString program = HelperProgram();
    if (program.isEmpty())
        return {Result::Failed, QStringLiteral("the reading helper %1 is missing beside the program.").arg(HelperName)};
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setStandardInputFile(QProcess::nullDevice());
    // Libraries print their complaints on stderr; they go where ours go.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!limitAddressSpace) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString options = env.value(QStringLiteral("ASAN_OPTIONS"));
        // The watch below stops the helper at the limit and says so; the
        // sanitizer's own stop, a quarter above it, is the backstop.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   options + (options.isEmpty() ? QString() : QStringLiteral(":")) +
                       QStringLiteral("hard_rss_limit_mb=%1").arg((limits.memoryBytes + limits.memoryBytes / 4) >> 20));
        p.setProcessEnvironment(env);
    }
    const rlim_t memory = limits.memoryBytes;
    const rlim_t cpu = rlim_t(limits.cpuSeconds);
    p.setChildProcessModifier([memory, cpu] {
        // Only async-signal-safe calls here: this runs between fork and exec.
        rlimit r{};
        ::setrlimit(RLIMIT_CORE, &r);
        if (limitAddressSpace) {
            r.rlim_cur = r.rlim_max = memory;
            ::setrlimit(RLIMIT_AS, &r);
        }
        r.rlim_cur = cpu;
        r.rlim_max = cpu + 5;
        ::setrlimit(RLIMIT_CPU, &r);
        // A helper left alone by a program that died goes with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    p.start();
    if (!p.waitForStarted(-1))
        return {Result::Failed, QStringLiteral("the reading helper cannot be started (%1).").arg(p.errorString())};

    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    QByteArray report;
    bool reporting = false;
    // The helper's first mark comes before it touches the file: until then
    // only the wall-clock limit applies, so a slow start on a busy machine
    // is not taken for a hang.
    bool started = false;
    const auto take = [&] {
        const QByteArray out = p.readAllStandardOutput();
        if (out.isEmpty()) return;
        started = true;
        quiet.restart();
        for (const char c : out) {
            if (reporting) report += c;
            else reporting = c == reportMark;
        }
    };
    QString stopped;
    while (p.state() != QProcess::NotRunning) {
        // Once the helper closed its output, only its end is left to wait for.
        if (!p.waitForReadyRead(100) && p.state() != QProcess::NotRunning) p.waitForFinished(100);
        take();
        if (p.state() == QProcess::NotRunning) break;
        if (started && quiet.elapsed() > qint64(limits.quietSeconds) * 1000)
            stopped = QStringLiteral("reading it made no progress for %1 seconds, the longest the reader may go without.")
                          .arg(limits.quietSeconds);
        else if (!limitAddressSpace && residentBytes(p.processId()) > limits.memoryBytes)
            stopped = memoryClause(limits.memoryBytes);
        else if (total.elapsed() > qint64(limits.wallSeconds) * 1000)
            stopped = QStringLiteral("reading it took more than %1 seconds.").arg(limits.wallSeconds);
        if (!stopped.isEmpty()) {
            p.kill();
            break;
        }
    }
    p.waitForFinished(-1);
    take();
    if (!stopped.isEmpty()) return {Result::Failed, stopped};
    if (p.exitStatus() == QProcess::CrashExit) {
        // Qt gives the signal that ended the process as its exit code.
        const int signal = p.exitCode();
        if (signal == SIGXCPU || signal == SIGKILL)
            return {Result::Failed,
                    QStringLiteral("reading it took more than %1 seconds of processor time, or more than %2 of memory.")
                        .arg(limits.cpuSeconds)
                        .arg(sizeText(limits.memoryBytes))};
        return {Result::Failed, QStringLiteral("the reader stopped on it (signal %1, %2); the file may be damaged.")
                                    .arg(signal)
                                    .arg(QString::fromLocal8Bit(::strsignal(signal)))};
    }
    if (p.exitCode() == 0) return {Result::Ok, QString()};
    if (p.exitCode() == reportedCode && reporting) return {Result::Reported, QString::fromUtf8(report).trimmed()};
    return {Result::Failed,
            QStringLiteral("the reader stopped on it (exit code %1); the file may be damaged.").arg(p.exitCode())};
}

QString OutOfMemory()
{
    rlimit r{};
    if (::getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) return memoryClause(quint64(r.rlim_cur));
    return QStringLiteral("reading it needs more memory than the reader may use.");
}

void Progress()
{
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    const Clock::time_point now = Clock::now();
    if (now - last < std::chrono::milliseconds(100)) return;
    last = now;
    writeAll(".", 1);
}

void Finish(const QString &message)
{
    if (message.isEmpty()) ::_exit(0);
    const QByteArray text = reportMark + message.toUtf8() + '\n';
    writeAll(text.constData(), size_t(text.size()));
    ::_exit(reportedCode);
}

} // namespace IsolatedProcess
