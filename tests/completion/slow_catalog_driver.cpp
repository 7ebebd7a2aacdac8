// A stand-in ODBC driver (ANSI entry points; the driver manager converts
// the program's wide calls) whose catalog call is slow: SQLTables waits
// until the file named by ZEMBRIO_SLOW_CATALOG_RELEASE exists, after it has
// created the one named by ZEMBRIO_SLOW_CATALOG_ENTERED, so a test can run a
// statement while the catalog load is under way. It knows two tables,
// slow_a(id, label) and slow_b(id); every statement runs and returns no
// rows, and is counted in the file named by ZEMBRIO_SLOW_CATALOG_RUNS.
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// What a statement handle holds: the rows of a catalog call, one text
// per column.
struct Stmt {
    std::vector<std::vector<std::string>> rows;
    std::size_t next = 0; // the row the next SQLFetch makes current, plus one
};

std::mutex lock;
Stmt stmts[64];
int handles[64];
int nextHandle = 0;

Stmt &stmtOf(SQLHANDLE h)
{
    return stmts[static_cast<int *>(h) - handles];
}

bool exists(const char *variable)
{
    const char *path = std::getenv(variable);
    if (!path)
        return true;
    if (FILE *f = std::fopen(path, "r")) {
        std::fclose(f);
        return true;
    }
    return false;
}

void touch(const char *variable, const char *text = "")
{
    if (const char *path = std::getenv(variable))
        if (FILE *f = std::fopen(path, "a")) {
            std::fputs(text, f);
            std::fclose(f);
        }
}

std::string text(SQLCHAR *s, SQLSMALLINT length)
{
    if (!s)
        return {};
    return length == SQL_NTS ? std::string(reinterpret_cast<char *>(s))
                             : std::string(reinterpret_cast<char *>(s), size_t(length));
}
} // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT, SQLHANDLE, SQLHANDLE *out)
{
    std::lock_guard guard(lock);
    const int i = nextHandle++ % 64;
    stmts[i] = Stmt();
    *out = &handles[i];
    return SQL_SUCCESS;
}
#include "support/StandInDriverAttributes.h"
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
    if (info == SQL_IDENTIFIER_CASE || info == SQL_GETDATA_EXTENSIONS) {
        if (value && info == SQL_IDENTIFIER_CASE)
            *static_cast<SQLUSMALLINT *>(value) = SQL_IC_MIXED;
        if (value && info == SQL_GETDATA_EXTENSIONS)
            *static_cast<SQLUINTEGER *>(value) = 0;
        return SQL_SUCCESS;
    }
    // An ODBC 3 driver that quotes names with double quotes.
    const char *answer = info == SQL_DRIVER_ODBC_VER ? "03.52" : info == SQL_IDENTIFIER_QUOTE_CHAR ? "\"" : "";
    if (value && size > 0) {
        std::memset(value, 0, size_t(size));
        std::strncpy(static_cast<char *>(value), answer, size_t(size) - 1);
    }
    if (length)
        *length = SQLSMALLINT(std::strlen(answer));
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLCancel(SQLHSTMT)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT *count)
{
    std::lock_guard guard(lock);
    const Stmt &s = stmtOf(stmt);
    *count = SQLSMALLINT(s.rows.empty() ? 0 : s.rows.front().size());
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
    touch("ZEMBRIO_SLOW_CATALOG_RUNS", "run\n");
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLTables(SQLHSTMT stmt, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                            SQLCHAR *, SQLSMALLINT)
{
    touch("ZEMBRIO_SLOW_CATALOG_ENTERED");
    // A ceiling, so that a test that never releases it cannot hang forever.
    for (int i = 0; i < 6000 && !exists("ZEMBRIO_SLOW_CATALOG_RELEASE"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard guard(lock);
    stmtOf(stmt).rows = {{"", "", "slow_a", "TABLE", ""}, {"", "", "slow_b", "TABLE", ""}};
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLColumns(SQLHSTMT stmt, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *table,
                             SQLSMALLINT tableLength, SQLCHAR *, SQLSMALLINT)
{
    const std::string name = text(table, tableLength);
    std::lock_guard guard(lock);
    Stmt &s = stmtOf(stmt);
    s.rows.clear();
    if (name == "slow_a")
        s.rows = {{"", "", "slow_a", "id"}, {"", "", "slow_a", "label"}};
    else if (name == "slow_b")
        s.rows = {{"", "", "slow_b", "id"}};
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt)
{
    std::lock_guard guard(lock);
    Stmt &s = stmtOf(stmt);
    if (s.next >= s.rows.size())
        return SQL_NO_DATA;
    ++s.next;
    return SQL_SUCCESS;
}
// Text columns, as SQL_C_CHAR or as the wide characters the program asks for.
SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT type, SQLPOINTER value, SQLLEN size,
                             SQLLEN *ind)
{
    std::lock_guard guard(lock);
    Stmt &s = stmtOf(stmt);
    if (s.next == 0 || col == 0 || col > s.rows[s.next - 1].size())
        return SQL_ERROR;
    const std::string &v = s.rows[s.next - 1][col - 1];
    if (type == SQL_C_WCHAR) {
        auto *out = static_cast<SQLWCHAR *>(value);
        const std::size_t room = std::size_t(size) / sizeof(SQLWCHAR);
        std::size_t i = 0;
        for (; i < v.size() && i + 1 < room; ++i)
            out[i] = SQLWCHAR(static_cast<unsigned char>(v[i]));
        if (room)
            out[i] = 0;
        *ind = SQLLEN(v.size() * sizeof(SQLWCHAR));
    } else {
        auto *out = static_cast<char *>(value);
        std::size_t i = 0;
        for (; i < v.size() && i + 1 < std::size_t(size); ++i)
            out[i] = v[i];
        if (size)
            out[i] = 0;
        *ind = SQLLEN(v.size());
    }
    return SQL_SUCCESS;
}

} // extern "C"
