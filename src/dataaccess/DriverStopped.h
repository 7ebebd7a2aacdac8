#pragma once

#include "Errors.h"

// A driver host that died under a run: the run fails with this, saying how
// and when the driver stopped, and the connection is closed. The window
// tells it from a server's error by its type: nothing of the run came, so
// the result shown before stays on screen.
class EDriverStopped : public EDriverError
{
public:
    using EDriverError::EDriverError;
};
