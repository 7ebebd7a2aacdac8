#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <sys/mount.h>
#include <sys/statvfs.h>

// What the tests of a result that outgrows its memory look at: the folder
// its file goes to, the files a process holds open there, and a small file
// system of its own to fill.
namespace SpillFolder {

// Files that process `pid` ("self" for this one) holds open in `folder`:
// a result's file has no name there, but its descriptor still points in.
inline int openFiles(const QString &folder, const QString &pid = QStringLiteral("self"))
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().startsWith(folder + QLatin1Char('/')))
            ++n;
    return n;
}

// Names in `folder`; a result leaves none behind.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Bytes in use on the file system that holds `path`.
inline std::uint64_t usedBytes(const QString &path)
{
    struct statvfs fs;
    if (statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return 0;
    return std::uint64_t(fs.f_blocks - fs.f_bfree) * fs.f_frsize;
}

// A tmpfs of `size` (as mount's size= takes it) mounted on a temporary
// folder, unmounted when this goes; mounted() is false where this process
// may not mount (it needs root).
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const char *size)
    {
        const QByteArray options = QByteArray("size=") + size + ",mode=700";
        ok = dir.isValid()
             && mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (ok)
            umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return ok; }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    bool ok = false;
};

} // namespace SpillFolder
