#pragma once

#include <QByteArray>
#include <QTemporaryDir>

// Points the per-user data folder at a fresh temporary folder, so the
// embedded default database of a test never touches the user's own.
class TestDataHome
{
public:
    TestDataHome() { qputenv("XDG_DATA_HOME", dir.path().toUtf8()); }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};
