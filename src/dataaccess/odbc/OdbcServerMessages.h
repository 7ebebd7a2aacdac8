#pragma once

#include "dataaccess/odbc/OdbcDriverRules.h"
#include "dataaccess/StatementNotes.h"

#include <QString>
#include <sql.h>
#include <vector>

// What the server says beside a statement, read on the statement's own
// connection, by driver family: the diagnostic records of a statement that
// succeeded with information (PostgreSQL's NOTICE, INFO, WARNING and RAISE
// among them), MariaDB's SHOW WARNINGS after every statement (its driver
// tells of none, not even their count), Oracle's DBMS_OUTPUT after every statement and USER_ERRORS after a
// PL/SQL unit created with compilation errors. Reading never raises: a
// message that cannot be read is left out, and the run goes on as it was.
class OdbcServerMessages
{
public:
    OdbcServerMessages(SQLHDBC dbc, OdbcDriverFamily family) : dbc(dbc), family(family) {}
    // Before the connection closes.
    ~OdbcServerMessages();
    OdbcServerMessages(const OdbcServerMessages &) = delete;
    OdbcServerMessages &operator=(const OdbcServerMessages &) = delete;

    // After connecting: Oracle's output buffer is switched on, without limit.
    void connected();
    // SET SERVEROUTPUT ON and OFF: the buffer switched on and read, or off.
    void setServerOutput(bool on);

    // The statement's diagnostic records after a call that returned `rc`:
    // all of them after SQL_SUCCESS_WITH_INFO, and those of a failed call
    // that are not its error (warnings and notices have classes 00 and 01).
    void readDiagnostics(SQLRETURN rc, SQLHSTMT stmt, StatementNotes &notes);
    // After the statement ran (or failed): what the family's server keeps
    // apart from the diagnostics.
    void readAfter(const QString &sql, StatementNotes &notes);

private:
    void readWarnings(StatementNotes &notes);
    // SHOW WARNINGS, prepared once and run again after each statement.
    bool runShowWarnings();
    void readOutput(StatementNotes &notes);
    void readCompileErrors(const QString &sql, StatementNotes &notes);

    SQLHDBC dbc;
    OdbcDriverFamily family;
    bool serverOutput = true;
    bool compileInfo = false;                // Oracle created a unit with compilation errors
    std::vector<ServerMessage> lastWarnings; // MariaDB's list as last read
    SQLHSTMT showWarnings = SQL_NULL_HSTMT;  // MariaDB's SHOW WARNINGS, prepared
};

// The PL/SQL unit that a CREATE statement makes, as USER_ERRORS names it:
// its name (unquoted names in upper case) and type ("PROCEDURE", "PACKAGE
// BODY", ...); both empty when the text creates no such unit.
struct PlsqlUnit {
    QString name;
    QString type;
};
PlsqlUnit createdPlsqlUnit(const QString &sql);
