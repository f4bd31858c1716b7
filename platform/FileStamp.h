#pragma once
// What tells one content of a file from another without reading it, for a
// check that the file is still the one read before it is written: the
// file's identity (device and inode), its size, and its times of change to
// the nanosecond. A time alone is too coarse (FAT keeps two seconds, and two
// writes a millisecond apart share one even on tmpfs), and a write in place
// keeps the size; a file replaced as a whole (AtomicFile.h) is a new inode,
// and the time of status change is set by the system, never by a program
// that puts the modification time back.

#include <QString>
#include <ctime>
#include <sys/types.h>

class FileStamp {
public:
    // No file.
    FileStamp() = default;
    // The file at path as it is now (following links); no file when there
    // is none.
    static FileStamp of(const QString &path);

    bool exists() const { return m_exists; }
    bool operator==(const FileStamp &other) const;
    bool operator!=(const FileStamp &other) const { return !(*this == other); }

private:
    bool m_exists = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    timespec m_modified{};
    timespec m_changed{};
};
