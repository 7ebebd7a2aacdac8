// SQLite's numbers through the real window: the text the grid shows reads
// back as the very number that was stored, and Copy, Copy Result, a saved
// CSV, the filter and the record search all go by that same text.
#include "grid/DBGrid.h"
#include "grid/RecordSearchDialog.h"
#include "grid/ResultModel.h"
#include "grid/ResultTextWriter.h"
#include "support/FileBytes.h"
#include "support/ModalWatcher.h"
#include "support/RunWindow.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace {
// V has no declared type, so SQLite keeps each value as it comes (-0.0
// included); R is a REAL column, which SQLite stores integral values of as
// integers and gives back as REAL.
const char *const kFixture = R"SQL(
CREATE TABLE num (seq INTEGER PRIMARY KEY, name TEXT, v, r REAL);
INSERT INTO num (seq, name, v) VALUES
    (1, 'sum', 0.1 + 0.2), (2, 'largest', 1e308), (3, 'least', 5e-324), (4, 'minus zero', -0.0),
    (5, '2^53 + 1', 9007199254740993), (6, '-2^63', -9223372036854775808), (7, '1e16', 1e16),
    (8, 'hundred', 100.0), (9, 'hundred integer', 100), (10, 'NaN', 9e999 - 9e999), (11, 'infinity', 9e999),
    (12, 'minus infinity', -9e999), (13, 'ten thousandth', 0.0001), (14, 'small', 1.5e-5);
UPDATE num SET r = v WHERE typeof(v) = 'real';
)SQL";
const QString kQuery = QStringLiteral("select name, v, r from num order by seq");

struct Number {
    QString text;                  // as the grid shows it; empty for NULL
    std::optional<double> real;    // the REAL stored
    std::optional<qint64> integer; // or the INTEGER stored
};

Number real(const char *text, double v)
{
    return {QString::fromLatin1(text), v, std::nullopt};
}

Number integer(const char *text, qint64 v)
{
    return {QString::fromLatin1(text), std::nullopt, v};
}

const double kInf = std::numeric_limits<double>::infinity();

// Column V, then column R, in the fixture's order.
const QList<Number> kV = {real("0.30000000000000004", 0.1 + 0.2),
                          real("1.0e+308", 1e308),
                          real("5.0e-324", 5e-324),
                          real("-0.0", -0.0),
                          integer("9007199254740993", (qint64(1) << 53) + 1),
                          integer("-9223372036854775808", std::numeric_limits<qint64>::min()),
                          real("1.0e+16", 1e16),
                          real("100.0", 100.0),
                          integer("100", 100),
                          {}, // SQLite turns NaN into NULL
                          real("Inf", kInf),
                          real("-Inf", -kInf),
                          real("0.0001", 0.0001),
                          real("1.5e-05", 1.5e-5)};
const QList<Number> kR = {real("0.30000000000000004", 0.1 + 0.2),
                          real("1.0e+308", 1e308),
                          real("5.0e-324", 5e-324),
                          real("0.0", 0.0), // stored as the integer 0
                          {},
                          {},
                          real("1.0e+16", 1e16),
                          real("100.0", 100.0),
                          {},
                          {},
                          real("Inf", kInf),
                          real("-Inf", -kInf),
                          real("0.0001", 0.0001),
                          real("1.5e-05", 1.5e-5)};

// Whether `text`, read as a program reads a number, is `want` exactly.
bool readsBack(const QString &text, const Number &want)
{
    const QByteArray latin = text.toLatin1();
    if (!want.real && !want.integer)
        return text.isEmpty();
    char *end = nullptr;
    if (want.integer) {
        const long long v = std::strtoll(latin.constData(), &end, 10);
        return *end == 0 && !latin.isEmpty() && v == *want.integer;
    }
    const double v = std::strtod(latin.constData(), &end);
    return *end == 0 && !latin.isEmpty() && std::bit_cast<quint64>(v) == std::bit_cast<quint64>(*want.real);
}

// Rows of separated text without quoting (none of the fixture's texts
// needs any), the title line first.
QList<QStringList> splitRows(const QString &text, QChar separator)
{
    QList<QStringList> rows;
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines)
        rows << line.split(separator);
    return rows;
}
} // namespace

class GridNumbersTest : public QObject
{
    Q_OBJECT

private slots:
    void readBackExactly();
    void filterAndSearchByShownText();

private:
    TestDataHome dataHome;
};

void GridNumbersTest::readBackExactly()
{
    RunWindow w(kFixture);
    w.run(kQuery);
    QCOMPARE(w.gridRows(), int(kV.size()));
    const QStringList shownV = w.gridColumn(1), shownR = w.gridColumn(2);

    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("numbers.csv"));
    QVERIFY(w->SaveResult(csvPath, TextFormat::Csv));
    const QList<QStringList> csv = splitRows(QString::fromUtf8(readFileBytes(csvPath)), QLatin1Char(','));
    w->PopupGridPopup();
    w->CopyResult1->trigger();
    const QList<QStringList> copied = splitRows(QApplication::clipboard()->text(), QLatin1Char('\t'));
    QCOMPARE(csv.size(), int(kV.size()) + 1);
    QCOMPARE(copied, csv);

    for (int row = 0; row < kV.size(); ++row) {
        const QString name = w.gridColumn(0).at(row);
        for (int column : {1, 2}) {
            const Number &want = (column == 1 ? kV : kR).at(row);
            const QString shown = (column == 1 ? shownV : shownR).at(row);
            const QString where = QStringLiteral("%1, column %2: %3").arg(name).arg(column).arg(shown);
            QVERIFY2(shown == want.text, qPrintable(where));
            QVERIFY2(readsBack(shown, want), qPrintable(where));
            QVERIFY2(csv[row + 1].value(column) == shown, qPrintable(where + " / " + csv[row + 1].value(column)));

            // Copy puts the same text on the clipboard.
            w->Grid->setCurrentIndex(w->Grid->resultModel()->index(row, column));
            QApplication::clipboard()->setText(QStringLiteral("before"));
            w->PopupGridPopup();
            w->Copy1->trigger();
            QVERIFY2(QApplication::clipboard()->text() == shown, qPrintable(where));
        }
    }
}

// The filter bar and the record search find each number by the text the
// grid shows: on a numeric column the filter wants that text exactly.
void GridNumbersTest::filterAndSearchByShownText()
{
    RunWindow w(kFixture);
    w.run(kQuery);
    const QStringList names = w.gridColumn(0);
    for (int row = 0; row < kV.size(); ++row) {
        const QString shown = w.gridColumn(1).at(row);
        if (shown.isEmpty())
            continue; // NULL: an empty filter value shows everything
        w->Grid->setFilterValue(1, shown);
        w->Grid->applyFilter();
        QCOMPARE(w.gridColumn(0), QStringList{names[row]});
        w->Grid->setFilterValue(1, QString());
        w->Grid->applyFilter();
    }
    // With a "*", a part of the text.
    w->Grid->setFilterValue(1, QStringLiteral("*e+"));
    w->Grid->applyFilter();
    QCOMPARE(w.gridColumn(0), (QStringList{"largest", "1e16"}));
    w->Grid->setFilterValue(1, QString());
    w->Grid->applyFilter();

    auto search = [&](const QString &value, const QString &field) {
        ModalWatcher watcher([&](QWidget *modal) {
            auto *dlg = qobject_cast<RecordSearchDialog *>(modal);
            QVERIFY(dlg);
            dlg->edtValue->setText(value);
            if (field.isEmpty()) {
                dlg->rbAllFields->setChecked(true);
            } else {
                dlg->cbxField->setCurrentText(field);
                dlg->rbInField->setChecked(true);
            }
            dlg->cbxMode->setCurrentIndex(int(SearchMode::Exact));
            dlg->rbFromFirst->setChecked(true);
            dlg->btnOK->click();
        });
        w->click(w->btnSearchRecords);
        QCOMPARE(watcher.answered(), 1);
    };
    for (int row = kV.size() - 1; row >= 0; --row) {
        const QString shown = w.gridColumn(1).at(row);
        if (shown.isEmpty())
            continue;
        w->Grid->setCurrentIndex(w->Grid->resultModel()->index(0, 0));
        search(shown, QStringLiteral("v"));
        QVERIFY2(w->Grid->currentRecord() == row, qPrintable(shown));
    }
    // In all fields, by a text that only R shows.
    w->Grid->setCurrentIndex(w->Grid->resultModel()->index(0, 0));
    search(QStringLiteral("0.0"), QString());
    QCOMPARE(w->Grid->currentRecord(), 3);
}

QTEST_MAIN(GridNumbersTest)
#include "test_grid_numbers.moc"
