// A stand-in ODBC driver (ANSI entry points only; the driver manager
// converts the program's wide calls) that connects to nothing and dies with SIGSEGV in
// the execution call, as a real driver can: the journal test registers it
// in a private odbcinst.ini and runs a command through it.
#include <sql.h>
#include <sqlext.h>

#include <csignal>
#include <cstring>

namespace {
// Any non-null pointer serves as a handle: nothing is kept behind it.
int handles[64];
int nextHandle = 0;

[[noreturn]] void crash()
{
    std::raise(SIGSEGV);
    __builtin_trap();
}
} // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT, SQLHANDLE, SQLHANDLE *out)
{
    *out = &handles[nextHandle++ % 64];
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT, SQLHANDLE)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT, SQLUSMALLINT)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER *)
{
    if (value)
        *static_cast<SQLINTEGER *>(value) = SQL_OV_ODBC3;
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER *)
{
    if (value)
        *static_cast<SQLUINTEGER *>(value) = 0;
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER *)
{
    if (value)
        *static_cast<SQLPOINTER *>(value) = &handles[63];
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLConnect(SQLHDBC, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLDisconnect(SQLHDBC)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLGetInfo(SQLHDBC, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT *length)
{
    // An ODBC 3 driver; every other answer is zero or empty.
    const char *text = info == SQL_DRIVER_ODBC_VER ? "03.52" : "";
    if (value && size > 0) {
        std::memset(value, 0, size_t(size));
        std::strncpy(static_cast<char *>(value), text, size_t(size) - 1);
    }
    if (length)
        *length = SQLSMALLINT(std::strlen(text));
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *, SQLSMALLINT,
                                SQLSMALLINT *)
{
    return SQL_NO_DATA;
}
SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLSMALLINT,
                                  SQLSMALLINT *)
{
    return SQL_NO_DATA;
}
SQLRETURN SQL_API SQLCancel(SQLHSTMT)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT, SQLSMALLINT *count)
{
    *count = 0;
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT)
{
    return SQL_NO_DATA;
}
SQLRETURN SQL_API SQLRowCount(SQLHSTMT, SQLLEN *count)
{
    *count = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT, SQLCHAR *, SQLINTEGER)
{
    crash();
}
SQLRETURN SQL_API SQLExecute(SQLHSTMT)
{
    crash();
}

} // extern "C"
