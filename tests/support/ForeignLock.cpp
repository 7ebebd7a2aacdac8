/*
 * Forks a child that takes the lock, because fcntl locks never conflict within one process. The
 * child reports '1' or '0' through the ready pipe, then blocks on the stop pipe until release()
 * writes a byte, and its exit drops the lock.
 */
#include "support/ForeignLock.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

ForeignLock::ForeignLock(const QString &path)
{
    // Close-on-exec: a program the test starts must not keep the pipes open.
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0)
        return;
    const QByteArray name = QFile::encodeName(path);
    child = ::fork();
    if (child == 0) {
        // Without the write end, the child also stops when the test dies.
        ::close(stop[1]);
        const int fd = ::open(name.constData(), O_RDWR);
        struct flock lock = {};
        // l_start and l_len stay 0, which locks the whole file, however far it grows.
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(2);
        char c;
        if (::read(stop[0], &c, 1) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    char ok = '0';
    held = child > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
}

ForeignLock::~ForeignLock()
{
    release();
}

void ForeignLock::release()
{
    if (child <= 0)
        return;
    const char c = 's';
    if (::write(stop[1], &c, 1) != 1)
        ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], stop[0], stop[1]})
        ::close(fd);
    // Makes the destructor's call a no-op after an explicit release().
    child = -1;
}
