#pragma once

#include "Session.h"

#include <sql.h>

// Opens the connection handle on the data source of params, never prompting.
// The data source name, user and password go to the driver as separate
// arguments of SQLConnect, exactly as typed: no connect-string grammar can
// change them (psqlODBC keeps braces in a braced UID and URL-decodes a bare
// PWD). Only a name longer than the driver manager takes there
// (SQL_MAX_DSN_LENGTH) goes through SQLDriverConnect. Returns the driver's
// code; the diagnostics stay on the handle, and they never hold the password
// unredacted once throwOdbcError() has read them.
SQLRETURN odbcConnect(SQLHDBC dbc, const ConnectionParams &params);
