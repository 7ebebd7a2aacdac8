#include "app/CoreDumps.h"

#include <QByteArray>
#include <QtGlobal>

#include <sys/prctl.h>
#include <sys/resource.h>

bool disableCoreDumps()
{
    if (qgetenv("ZEMBRIO_CORE_DUMPS") == "1")
        return false;
    // Not dumpable also keeps other processes of the same user from reading
    // our memory through /proc or ptrace.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    return true;
}
