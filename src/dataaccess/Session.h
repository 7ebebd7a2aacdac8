#pragma once

#include "ResultSet.h"

#include <QString>
#include <memory>

// What a connection string carries, read by parseConnectionString().
struct ConnectionParams {
    QString provider;
    QString persistSecurityInfo;
    QString userId;
    QString password;
    QString dataSource;
};

// One open database connection of a backend (embedded SQLite or ODBC).
// All calls are synchronous; failures raise EDriverError.
class Session
{
public:
    virtual ~Session() = default;

    // Sends the text unchanged. Returns the whole result fetched to the
    // client, or nullptr when the statement produced no result set.
    virtual std::unique_ptr<ResultSet> execute(const QString &sql) = 0;

    // False once the driver has reported that the link to the server is gone.
    virtual bool isAlive() const = 0;
};

// Opens the backend that the Data Source selects: the embedded SQLite
// database for an empty source or a SQLite file name, ODBC otherwise.
std::unique_ptr<Session> openSession(const ConnectionParams &params);

std::unique_ptr<Session> openSqliteSession(const ConnectionParams &params);
std::unique_ptr<Session> openOdbcSession(const ConnectionParams &params);

// True when the Data Source names a SQLite database rather than an ODBC DSN.
bool isSqliteDataSource(const QString &dataSource);
