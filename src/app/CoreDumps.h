#pragma once

// The connection string keeps the password for the whole session, so a core
// file of this process would hold it in the clear. Switches core dumps off
// (not dumpable, core size limit 0) unless ZEMBRIO_CORE_DUMPS=1 asks for
// them. Returns whether they were switched off.
bool disableCoreDumps();
