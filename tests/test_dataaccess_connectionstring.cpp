/*
 * Feeds tables of connection strings and driver messages to the parser, to the function that takes
 * the password out, and to the error class that tidies driver text. Each method ending in _data
 * fills rows, and Qt Test runs the method of the same name once per row, which fetches the columns
 * by name and compares. The rows share nothing, so they can be added or reordered freely. The
 * fallback test has no table and loops over its two inputs itself. It all runs without an
 * application object or a database.
 */
#include "dataaccess/ConnectionString.h"
#include "dataaccess/Errors.h"

#include <QtTest>

class TestConnectionString : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void withoutPassword_data();
    void withoutPassword();
    void driverMessage_data();
    void driverMessage();
    void driverMessageFallback();
};

void TestConnectionString::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("provider");

    // Ends right after "User ID=", so a row carries on with the user name itself. "Persist
    // Security Info" has no column to land in and must be passed over without disturbing its
    // neighbours.
    const QString head = QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=");
    QTest::newRow("dialog string") << head + "scott;Password=tiger;Data Source=orcl"
                                   << "scott"
                                   << "tiger"
                                   << "orcl"
                                   << "MSDAORA.1";
    QTest::newRow("all empty") << head + ";Password=;Data Source="
                               << ""
                               << ""
                               << ""
                               << "MSDAORA.1";
    // Blanks are dropped around keywords but belong to values: " u " stays three characters long.
    QTest::newRow("blanks kept") << head + " u ;Password= p ;Data Source= d"
                                 << " u "
                                 << " p "
                                 << " d"
                                 << "MSDAORA.1";
    QTest::newRow("keywords any case") << "user id=a;PASSWORD=b;data SOURCE=c;provider=x"
                                       << "a"
                                       << "b"
                                       << "c"
                                       << "x";
    // Keywords that do not occur leave their fields empty, here the data source and the provider.
    QTest::newRow("keyword blanks trimmed") << " User ID =a; Password=b"
                                            << "a"
                                            << "b"
                                            << ""
                                            << "";
    // Blanks are the codes up to 0x20, no more and no fewer.
    QTest::newRow("control characters are blanks") << "\tUser ID\x01=a;\r\nPassword=b"
                                                   << "a"
                                                   << "b"
                                                   << ""
                                                   << "";
    // U+00A0 lies above 0x20, so it stays part of the second keyword, which then matches nothing,
    // and "a" stands. Were it trimmed, the second pair would count as a user ID and "b" would win.
    QTest::newRow("no-break space is no blank") << QString::fromUtf8("User ID=a;\u00a0User ID=b") << "a"
                                                << ""
                                                << ""
                                                << "";
    // Inside quotes a semicolon ends nothing and an equals sign splits nothing; the enclosing
    // quotes are not part of the value.
    QTest::newRow("quoted semicolon") << "User ID=a;Password=\"x;y=z\";Data Source=d"
                                      << "a"
                                      << "x;y=z"
                                      << "d"
                                      << "";
    // Within a quoted value two quotes stand for one, and the first single one closes it.
    QTest::newRow("doubled quote") << "Password=\"say \"\"hi\"\"\";User ID=u"
                                   << "u"
                                   << "say \"hi\""
                                   << ""
                                   << "";
    // The second quote closes the value here. Read as half of a doubled quote, it would swallow
    // the user ID after it.
    QTest::newRow("quoted empty") << "Password=\"\";User ID=u"
                                  << "u"
                                  << ""
                                  << ""
                                  << "";
    // With no closing quote the data source becomes part of the password, so its own field stays
    // empty.
    QTest::newRow("unterminated quote runs to end") << "User ID=u;Password=\"ab;Data Source=d"
                                                    << "u"
                                                    << "ab;Data Source=d"
                                                    << ""
                                                    << "";
    // A quote opens a quoted value only as its first character; further in it is a character like
    // the others.
    QTest::newRow("quote inside unquoted value") << "Password=a\"b;User ID=u"
                                                 << "u"
                                                 << "a\"b"
                                                 << ""
                                                 << "";
    // The first equals sign splits the pair, later ones belong to the value: "Password=a=b" gives
    // "a=b".
    QTest::newRow("unquoted equals in value") << "Password=a=b"
                                              << ""
                                              << "a=b"
                                              << ""
                                              << "";
    QTest::newRow("last one wins") << "User ID=a;User ID=b"
                                   << "b"
                                   << ""
                                   << ""
                                   << "";
    // "junk" has no equals sign and the ";;" leaves empty pairs; neither stops the pairs around it
    // from being read.
    QTest::newRow("pair without equals skipped") << "junk;User ID=u;;"
                                                 << "u"
                                                 << ""
                                                 << ""
                                                 << "";
    QTest::newRow("non-ASCII") << QString::fromUtf8("User ID=Jürgen;Password=пароль") << QString::fromUtf8("Jürgen")
                               << QString::fromUtf8("пароль") << ""
                               << "";
    QTest::newRow("empty string") << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "";
}

void TestConnectionString::parse()
{
    QFETCH(QString, text);
    const ConnectionParams p = parseConnectionString(text);
    // QTEST fetches the expected column by its name, so these names must match those given to
    // addColumn().
    QTEST(p.userId, "userId");
    QTEST(p.password, "password");
    QTEST(p.dataSource, "dataSource");
    QTEST(p.provider, "provider");
}

// The result is compared as a whole string, so apart from the password pair and its semicolon each
// character has to stay as it was, including order and case.
void TestConnectionString::withoutPassword_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dialog string")
        << "Provider=MSDAORA.1;Persist Security Info=False;User ID=scott;Password=tiger;Data Source=orcl"
        << "Provider=MSDAORA.1;Persist Security Info=False;User ID=scott;Data Source=orcl";
    QTest::newRow("empty password") << "User ID=u;Password=;Data Source=d"
                                    << "User ID=u;Data Source=d";
    // The quoted value goes as one piece. A cut at the first semicolon would leave part of the
    // password behind, looking like a second data source.
    QTest::newRow("quoted password with separators") << "User ID=u;Password=\"a;Data Source=evil\";Data Source=d"
                                                     << "User ID=u;Data Source=d";
    // PWD counts as a password keyword too, and each such pair goes. With one at the start and one
    // at the end, no stray semicolon may remain on either side.
    QTest::newRow("any case, PWD too") << "pwd=x;User ID=u;PASSWORD=y"
                                       << "User ID=u";
    // With nothing to remove, even the semicolon at the end stays.
    QTest::newRow("no password untouched") << "User ID=u;Data Source=d;"
                                           << "User ID=u;Data Source=d;";
    QTest::newRow("only password") << "Password=secret"
                                   << "";
}

void TestConnectionString::withoutPassword()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The leading :: is needed, since the test method of the same name hides the free function.
    QCOMPARE(::withoutPassword(text), expected);
}

void TestConnectionString::driverMessage_data()
{
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "no such table: x"
                           << "no such table: x";
    QTest::newRow("trailing stop and newline") << "ORA-00942: table or view does not exist.\r\n"
                                               << "ORA-00942: table or view does not exist";
    // Stops, blanks and control characters are taken off the end in whatever order they come, back
    // to the "d".
    QTest::newRow("mixed tail") << "bad. . \t..\x01"
                                << "bad";
    QTest::newRow("inner stops kept") << "a.b. c"
                                      << "a.b. c";
    // Only the end is trimmed; blanks in front stay.
    QTest::newRow("leading blanks kept") << "  x"
                                         << "  x";
}

void TestConnectionString::driverMessage()
{
    QFETCH(QString, driverText);
    QFETCH(QString, expected);
    // The code 7 does not show up in the message as long as some driver text is left.
    QCOMPARE(EDriverError(driverText, 7).message(), expected);
}

// A message of only blanks and stops still tells the user which error it was.
void TestConnectionString::driverMessageFallback()
{
    // One text is empty from the start, the other becomes empty once its tail is trimmed; both
    // must end in the fallback.
    for (const QString &text : {QString(), QStringLiteral(" . \r\n")}) {
        const EDriverError e(text, 12541);
        // Only the number is looked for, so the wording around it may change.
        QVERIFY2(e.message().contains(QLatin1String("12541")), qPrintable(e.message()));
        QCOMPARE(e.nativeCode(), 12541L);
    }
}

QTEST_APPLESS_MAIN(TestConnectionString)
#include "test_dataaccess_connectionstring.moc"
