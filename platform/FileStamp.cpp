/*
 * Takes a file's stat fields and compares them. If stat fails for any reason, the stamp stays as
 * no file, and two no-file stamps compare equal. Otherwise device, inode, size and both nanosecond
 * times must all match.
 */
#include "FileStamp.h"

#include <QFile>
#include <sys/stat.h>

FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return stamp;
    stamp.m_exists = true;
    stamp.m_device = info.st_dev;
    stamp.m_inode = info.st_ino;
    stamp.m_size = info.st_size;
    stamp.m_modified = info.st_mtim;
    stamp.m_changed = info.st_ctim;
    return stamp;
}

bool FileStamp::operator==(const FileStamp &other) const
{
    auto same = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    if (m_exists != other.m_exists) return false;
    return !m_exists
           || (m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size
               && same(m_modified, other.m_modified) && same(m_changed, other.m_changed));
}
