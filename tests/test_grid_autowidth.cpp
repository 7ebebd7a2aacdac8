// The automatic column width rule on widths we choose, free of fonts.
#include "grid/AutoWidth.h"

#include <QtTest>

using Widths = std::vector<int>;
using Requests = std::vector<AutoWidthColumn>;
// QTest keeps the values of a data row in QVariant, so both vector types must be registered before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Widths)
Q_DECLARE_METATYPE(Requests)

class TestGridAutoWidth : public QObject
{
    Q_OBJECT
private slots:
    void widths_data();
    void widths();
    void space();
    void longestWord_data();
    void longestWord();
};

void TestGridAutoWidth::widths_data()
{
    QTest::addColumn<Requests>("columns");
    QTest::addColumn<int>("space");
    QTest::addColumn<Widths>("expected");

    QTest::newRow("fits already") << Requests{{10, 0}, {0, 20}} << 30 << Widths{10, 20};
    // The larger number of each pair counts: 10 and 30, together 40. The factor 100 / 40 = 2.5
    // gives 25 and 75.
    QTest::newRow("wider of title and value, widened") << Requests{{10, 5}, {20, 30}} << 100 << Widths{25, 75};
    // The factor 50 / 60 turns 10, 20 and 30 into 8.33, 16.67 and 25; 16.67 becomes 16, not 17.
    QTest::newRow("narrowed, fraction cut off") << Requests{{10, 0}, {20, 0}, {30, 0}} << 50 << Widths{8, 16, 25};
    // 3.33 and 6.67 are cut to 3 and 6, so one pixel of the 10 stays unused.
    QTest::newRow("widened, fraction cut off") << Requests{{1, 0}, {2, 0}} << 10 << Widths{3, 6};
    // 7 * (61 / 7) is 60.99... in floating point; the rule means 61.
    QTest::newRow("single column fills exactly") << Requests{{7, 0}} << 61 << Widths{61};
    // The requests add up to 0, which cannot serve as a divisor.
    QTest::newRow("all requests zero: factor 1") << Requests{{0, 0}, {0, 0}} << 100 << Widths{0, 0};
    QTest::newRow("zero request stays zero") << Requests{{0, 0}, {40, 10}} << 80 << Widths{0, 80};
    QTest::newRow("no space") << Requests{{10, 0}, {20, 0}} << 0 << Widths{0, 0};
    // Plain scaling by -15 / 30 would give -5 and -10.
    QTest::newRow("negative space gives no negative width") << Requests{{10, 0}, {20, 0}} << -15 << Widths{0, 0};
    QTest::newRow("no columns") << Requests{} << 100 << Widths{};
}

void TestGridAutoWidth::widths()
{
    QFETCH(Requests, columns);
    QFETCH(int, space);
    QFETCH(Widths, expected);
    QCOMPARE(autoWidths(columns, space), expected);
}

void TestGridAutoWidth::space()
{
    // 500 wide, 2 px frame each side, 3 columns plus the indicator's line,
    // a 15 px scroll bar and an 11 px indicator column.
    QCOMPARE(autoWidthSpace(500, 2, 1, 3, 15, 11), 500 - 4 - 4 - 15 - 11);
    // Without columns one line still counts: 200 - 1 - 11 = 188.
    QCOMPARE(autoWidthSpace(200, 0, 1, 0, 0, 11), 188);
}

void TestGridAutoWidth::longestWord_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("word");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one word") << "NAME"
                              << "NAME";
    QTest::newRow("counted with its space") << "FIRST NAME"
                                            << "FIRST ";
    // "AB " and "CDE" both count three characters.
    QTest::newRow("tie: the space decides, first wins") << "AB CDE"
                                                        << "AB ";
    QTest::newRow("longest last") << "A LONGEST"
                                  << "LONGEST";
    // "ORDER " and "DATES " count six each, while "TOTAL", with no space after it, counts five.
    QTest::newRow("first of equals") << "ORDER DATES TOTAL"
                                     << "ORDER ";
    QTest::newRow("double space") << "X  Y"
                                  << "X ";
    QTest::newRow("trailing space") << "ID "
                                    << "ID ";
}

void TestGridAutoWidth::longestWord()
{
    QFETCH(QString, title);
    QFETCH(QString, word);
    QCOMPARE(longestTitleWord(title), word);
}

// No application object is created; the functions tested take only numbers and strings.
QTEST_APPLESS_MAIN(TestGridAutoWidth)
#include "test_grid_autowidth.moc"
