#pragma once

#include "OdbcFetch.h"

#include <QString>
#include <sql.h>

// What our ODBC code does differently by driver, all in one place: the
// driver families we know, each with its own table (OdbcDriverRules.cpp).
enum class OdbcDriverFamily {
    Other,      // any driver we have no rules for: the ODBC standard alone
    PostgreSql, // psqlODBC
    MariaDb,    // MariaDB Connector/ODBC (and MySQL's, which shares the codes)
    Sqlite,     // the SQLite ODBC driver (libsqliteodbc)
};

// The family of a driver, from its file name (SQL_DRIVER_NAME).
OdbcDriverFamily odbcDriverFamily(const QString &driverFileName);

// The family of the driver that the connection handle is connected through.
OdbcDriverFamily odbcDriverFamily(SQLHDBC dbc);

// How rows are fetched from the family's driver, given what the driver
// reports it allows (SQL_GETDATA_EXTENSIONS) and the collation of the
// connection's character set (odbcCollation): a driver whose SQLGetData
// misreads values cut short in bound buffers fetches blocks only into
// buffers that hold every value whole, and only over UTF-8; otherwise it
// reads every value with SQLGetData.
OdbcGetData usableGetData(OdbcDriverFamily family, OdbcGetData reported, const QString &collation);

// The collation of the connection's character set as the driver names it
// (SQL_COLLATION_SEQ, "utf8mb4_general_ci"); empty when it names none.
QString odbcCollation(SQLHDBC dbc);

// True when a driver error says the link to the server is gone: a SQLSTATE
// of class 08, which every driver uses for it, or one of the family's own
// codes from its table.
bool isConnectionLost(OdbcDriverFamily family, const QString &sqlState, long nativeCode, const QString &message);
