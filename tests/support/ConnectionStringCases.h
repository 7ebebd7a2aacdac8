#pragma once

#include <QString>
#include <QtTest>

// The three typed values and the connection string they must give, shared by
// the builder's own test and the dialog test that types them.
inline void addConnectionStringCases()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("expected");

    const QString head = QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=");
    auto row = [&head](const char *name, const QString &u, const QString &p, const QString &d, const QString &quotedU,
                       const QString &quotedP, const QString &quotedD) {
        QTest::newRow(name) << u << p << d
                            << head + quotedU + QStringLiteral(";Password=") + quotedP + QStringLiteral(";Data Source=")
                                   + quotedD;
    };
    auto plain = [&row](const char *name, const QString &u, const QString &p, const QString &d) {
        row(name, u, p, d, u, p, d);
    };

    plain("all empty", "", "", "");
    plain("plain values", "scott", "tiger", "orcl");
    plain("blanks kept", "  scott ", " ti ger ", " orcl  ");
    plain("equals sign kept", "a=b", "=x==", "db=1");
    plain("quote inside, not first", "o'brien", "ab\"c", "x'y\"");
    row("semicolon quoted", "scott", "se;cret", "orcl", "scott", "\"se;cret\"", "orcl");
    row("semicolon in every field", "u;1", ";", "db;Provider=other", "\"u;1\"", "\";\"", "\"db;Provider=other\"");
    row("inner quotes doubled", "scott", "a\"b;c", "orcl", "scott", "\"a\"\"b;c\"", "orcl");
    row("leading double quote", "\"scott", "\"x\"", "orcl", "\"\"\"scott\"", "\"\"\"x\"\"\"", "orcl");
    row("leading single quote", "'scott'", "'pw", "orcl", "\"'scott'\"", "\"'pw\"", "orcl");
    row("blank before a quote", "scott", " \"pw", "orcl", "scott", "\" \"\"pw\"", "orcl");
}

// The text with the password replaced, so that a failed comparison never
// prints a password, not even a test one.
inline QString maskedPassword(QString text, const QString &password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("<password>"));
    return text;
}
