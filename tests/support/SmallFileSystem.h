#pragma once
// A file system of a few hundred kilobytes mounted over a folder for the
// object's lifetime, for what the program does when the disk fills up: a
// tmpfs with size=, which needs the right to mount (root, as CI runs). Where
// it cannot be mounted, unavailable() says why, for a skip.

#include <QString>

namespace testsupport {

class SmallFileSystem {
public:
    // folder must exist; what it holds is hidden while the file system is on it.
    SmallFileSystem(const QString &folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    // Empty when mounted, else the reason it is not.
    QString unavailable() const { return m_unavailable; }
    // Takes every free byte with a file of its own; false when it cannot.
    bool fill();
    // Frees what fill took.
    void release();

private:
    QString m_folder;
    QString m_unavailable;
    bool m_mounted = false;
};

} // namespace testsupport

// Skips the test when the file system could not be mounted.
#define VDX_REQUIRE_SMALL_FILE_SYSTEM(fs)                                                        \
    if (!(fs).unavailable().isEmpty()) QSKIP(qPrintable(QStringLiteral("no small file system to fill: ") + (fs).unavailable()))
