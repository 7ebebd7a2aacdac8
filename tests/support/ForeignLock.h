#pragma once

#include <QString>
#include <sys/types.h>

// Another process that holds an advisory write lock (fcntl) on a file, as a
// second writer of the same file would, until release() or destruction.
class ForeignLock
{
public:
    explicit ForeignLock(const QString &path);
    ~ForeignLock();
    ForeignLock(const ForeignLock &) = delete;
    ForeignLock &operator=(const ForeignLock &) = delete;

    // True when the other process opened the file and took the lock.
    bool isHeld() const { return held; }

    // Lets the other process drop the lock and waits for it to end.
    void release();

private:
    int ready[2] = {-1, -1}, stop[2] = {-1, -1};
    pid_t child = -1;
    bool held = false;
};
