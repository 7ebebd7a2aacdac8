/*
 * Closes the held descriptor once; -1 makes further resets harmless.
 */
#include "connection/LogFile.h"

#include <unistd.h>

void LogFile::reset() noexcept
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
