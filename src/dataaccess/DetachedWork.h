#pragma once

#include <chrono>
#include <functional>

// Work on a thread that nobody joins: the embedded engine's worker, whose
// run may be abandoned, or the catalog's load. `work` owns everything it uses, since
// whoever started it may be gone when it ends. Exceptions end in it.
void startDetached(std::function<void()> work);

// Waits at most `timeout` for every detached work to end; true when none is
// left. The program waits a moment on its way out, once its window has gone;
// tests wait for a frozen server's leftovers once they have woken it.
bool waitForDetachedWork(std::chrono::milliseconds timeout);
