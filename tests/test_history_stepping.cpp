// Ctrl+Up / Ctrl+Down stepping as plain logic: a sequence of keys from a
// start position, with the index, the draft and the shown text after each.
#include "editor/HistoryStepping.h"

#include <QtTest>

class TestHistoryStepping : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
};

void TestHistoryStepping::steps_data()
{
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("keys");      // U = Ctrl+Up, D = Ctrl+Down, t = a typed character
    QTest::addColumn<QStringList>("shown"); // editor text after each key; "-" = key passed on, text kept
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QString>("draftAfter");

    const QStringList ab{"A", "B"};
    QTest::newRow("walk back and forth with a typed draft")
        << ab << 2 << ""
        << "UUUDDD" << QStringList{"B", "A", "-", "B", "X", "X"} << QList<int>{1, 0, 0, 1, 2, 2} << "X";
    QTest::newRow("fresh window: Up does nothing, Down shows the empty draft")
        << QStringList() << -1 << ""
        << "UD" << QStringList{"-", ""} << QList<int>{-1, 0} << "";
    QTest::newRow("fresh window with history not yet stepped")
        << ab << -1 << ""
        << "UD" << QStringList{"-", "A"} << QList<int>{-1, 0} << "";
    QTest::newRow("Down at the end restores the old draft, replacing the text")
        << ab << 2 << "old"
        << "D" << QStringList{"old"} << QList<int>{2} << "old";
    QTest::newRow("editing a recalled entry: typing moves to the end, Up saves it")
        << ab << 2 << ""
        << "UtU" << QStringList{"B", "-", "B"} << QList<int>{1, 2, 1} << "X";
    QTest::newRow("single entry") << QStringList{"A"} << 1 << ""
                                  << "UUDD" << QStringList{"A", "-", "X", "X"} << QList<int>{0, 0, 1, 1} << "X";
}

void TestHistoryStepping::steps()
{
    QFETCH(QStringList, history);
    QFETCH(int, index);
    QFETCH(QString, draft);
    QFETCH(QString, keys);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, indexes);
    QFETCH(QString, draftAfter);

    // The user's own text before the first step back is "X"; a typed
    // character changes the editor text to "X" too.
    QString editor = QStringLiteral("X");
    for (int k = 0; k < keys.size(); ++k) {
        QString text = QStringLiteral("-");
        if (keys[k] == 'U') {
            if (auto t = historyUp(history, index, draft, editor))
                editor = text = *t;
        } else if (keys[k] == 'D') {
            editor = text = historyDown(history, index, draft);
        } else {
            index = int(history.size());
            editor = QStringLiteral("X");
        }
        QCOMPARE(text, shown.at(k));
        QCOMPARE(index, indexes.at(k));
    }
    QCOMPARE(draft, draftAfter);
}

QTEST_APPLESS_MAIN(TestHistoryStepping)
#include "test_history_stepping.moc"
