#pragma once

#include "OdbcFetch.h"
#include "Errors.h"
#include "Session.h"

#include <sql.h>
#include <sqlext.h>

// An ODBC handle freed when it goes out of scope.
class OdbcHandle
{
public:
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~OdbcHandle();
    OdbcHandle(const OdbcHandle &) = delete;
    OdbcHandle &operator=(const OdbcHandle &) = delete;
    SQLHANDLE get() const { return handle; }

private:
    SQLSMALLINT type;
    SQLHANDLE handle = SQL_NULL_HANDLE;
};

// A connection to an ODBC data source (DSN), opened with odbcConnect() and
// never prompting.
class OdbcSession : public Session
{
public:
    // Connects; raises EDriverError with the driver's text, never holding
    // the password, when the driver refuses.
    explicit OdbcSession(const ConnectionParams &params);
    ~OdbcSession() override;

    std::unique_ptr<ResultSet> execute(const QString &sql) override;
    bool isAlive() const override { return alive; }
    // For settings the session itself never makes (tests use it).
    SQLHDBC connectionHandle() const { return dbc->get(); }

private:
    std::unique_ptr<ResultSet> run(const QString &sql);
    void noteFailure(const EDriverError &e);

    OdbcHandle env;
    std::unique_ptr<OdbcHandle> dbc;
    OdbcGetData getDataMode = OdbcGetData::RowByRow;
    bool alive = true;
};
