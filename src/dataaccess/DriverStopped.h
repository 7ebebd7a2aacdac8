#pragma once

#include "Errors.h"

// A driver host that died under a run, or a run dropped with its
// connection because the driver did not answer the cancel: the run fails
// with this, saying what happened, and the connection is closed. The
// window tells it from a server's error by its type: nothing of the run
// came, so the result shown before stays on screen.
class EDriverStopped : public EDriverError
{
public:
    using EDriverError::EDriverError;
};
