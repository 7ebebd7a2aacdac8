// The connection dialog driven as the user drives it: typing, Enter, Esc.
#include "connection/ConnectionStringBuilder.h"
#include "connection/frmParametrsU.h"
#include "support/ConnectionStringCases.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Runs `steps` once the modal loop of `dialog` is running, then returns the
// modal result.
int execWith(TfrmParametrs &dialog, const std::function<void()> &steps)
{
    // The zero timer must be set before exec(), which blocks until the dialog closes; it fires
    // from the modal loop that exec() starts. The steps have to close the dialog themselves, or
    // exec() does not return.
    QTimer::singleShot(0, &dialog, steps);
    return dialog.exec();
}

QLineEdit *field(TfrmParametrs &dialog, const QString &name)
{
    // Gives null when the dialog has no line edit of that object name, which controls() checks for
    // each of the three names.
    return dialog.findChild<QLineEdit *>(name);
}

// Gives the field the keyboard focus in the active dialog, as a click would;
// the line edit takes its completer's choices only while it has the focus.
void activateField(TfrmParametrs &dialog, QLineEdit *edit)
{
    dialog.activateWindow();
    // Activation is granted by the window system a little later, so the focus is asked for only
    // once the window is active. A failed check here leaves only this helper; the caller goes on
    // with its next step.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
}

} // namespace

// Drives a fresh TfrmParametrs in each slot and row, so no typed text carries over. What the slots
// share is the private ODBC configuration, which initTestCase sets up before the first of them
// runs.
class TestConnectionDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controls();
    // The rows come from a shared table, so the string built through the dialog is held to the
    // same cases wherever that table is used.
    void typedValuesGiveString_data() { addConnectionStringCases(); }
    void typedValuesGiveString();
    void enterInAnyFieldAccepts_data();
    void enterInAnyFieldAccepts();
    void otherWaysOutCancel_data();
    void otherWaysOutCancel();
    void hiddenButtonBuildsWithoutClosing();
    void initialFocus_data();
    void initialFocus();
    void focusRuleRunsOnEveryShow();
    void passwordIsMasked();
    void centredOverParent_data();
    void centredOverParent();
    void dataSourceCompletions();
    void enterWithCompletionsShownAccepts();

private:
    // A member rather than a local, because the environment variables point into it during every
    // slot; the directory is deleted when this object goes.
    QTemporaryDir odbcDir;
};

// The driver manager reads a private user and system configuration, so no
// data source of the machine's own shows up in the field's completions.
void TestConnectionDialog::initTestCase()
{
    QVERIFY(odbcDir.isValid());
    const QString user = odbcDir.filePath(QStringLiteral("user.ini"));
    const QString system = odbcDir.filePath(QStringLiteral("odbc.ini"));
    QFile u(user), s(system);
    QVERIFY(u.open(QIODevice::WriteOnly) && s.open(QIODevice::WriteOnly));
    // The names are picked for dataSourceCompletions: zembrio_alpha is in both files, Zembrio_Beta
    // differs in case, and other does not start with the typed text.
    u.write("[zembrio_alpha]\nDriver=PostgreSQL Unicode\n\n[Zembrio_Beta]\nDriver=MariaDB Unicode\n\n"
            "[other]\nDriver=SQLite3\n");
    s.write("[zembrio_system]\nDriver=PostgreSQL Unicode\n\n[zembrio_alpha]\nDriver=SQLite3\n");
    u.close();
    s.close();
    QFile(odbcDir.filePath(QStringLiteral("odbcinst.ini"))).open(QIODevice::WriteOnly);
    // ODBCSYSINI names the directory that holds odbc.ini and odbcinst.ini, while ODBCINI names the
    // user's file itself. Both are set before any dialog exists, so no lookup can see the
    // machine's own settings.
    qputenv("ODBCSYSINI", QFile::encodeName(odbcDir.path()));
    qputenv("ODBCINI", QFile::encodeName(user));
}

void TestConnectionDialog::controls()
{
    TfrmParametrs dialog;
    // Shown before the checks, since isVisible() is false for every child of a hidden dialog, and
    // both the check on the >> button and the tab order walk rely on it.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.objectName(), QStringLiteral("frmParametrs"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Connect to Oracle"));
    QVERIFY(dialog.ConnectionString.isEmpty());

    const std::pair<const char *, const char *> labels[]
        = {{"UserID", "UserID"}, {"Password", "Password"}, {"DataSource", "Data Source"}};
    for (const auto &[name, caption] : labels) {
        auto *label = dialog.findChild<QLabel *>(name);
        QVERIFY2(label, name);
        QCOMPARE(label->text(), QString::fromLatin1(caption));
    }
    for (const char *name : {"edtUserID", "edtPassword", "edtDataSource"}) {
        QVERIFY2(field(dialog, name), name);
        QVERIFY(field(dialog, name)->text().isEmpty());
    }
    QVERIFY(dialog.findChild<QWidget *>("Panel1"));
    QVERIFY(dialog.findChild<QWidget *>("Panel2"));

    auto *ok = dialog.findChild<QPushButton *>("OKBtn");
    auto *cancel = dialog.findChild<QPushButton *>("CancelBtn");
    auto *setConnection = dialog.findChild<QPushButton *>("btnSetConnection");
    QVERIFY(ok && cancel && setConnection);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(setConnection->text(), QStringLiteral(">>"));
    QVERIFY(!setConnection->isVisible());
    QVERIFY(setConnection->toolTip().isEmpty());

    // Fixed frame: no resizing, no minimize or maximize.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // The flag combines the minimize and maximize bits, so the check fails if either one is set.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));

    // Tab order: the three fields, then OK and Cancel.
    QWidget *expectedChain[] = {dialog.edtUserID, dialog.edtPassword, dialog.edtDataSource, ok, cancel};
    QWidget *w = dialog.edtUserID;
    for (QWidget *next : expectedChain) {
        QCOMPARE(w, next);
        // Steps at least once, then passes over labels, panels and the hidden button, which Tab
        // would not stop at. The chain is a ring, so the walk ends at the latest when it is back
        // at a field that takes the focus.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible());
    }
}

void TestConnectionDialog::typedValuesGiveString()
{
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, dataSource);
    QFETCH(QString, expected);

    TfrmParametrs dialog;
    const int result = execWith(dialog, [&] {
        // Typed key by key rather than set, so a length limit or an input filter on a field would
        // show up as a difference in the texts compared below.
        QTest::keyClicks(dialog.edtUserID, userId);
        QTest::keyClicks(dialog.edtPassword, password);
        QTest::keyClicks(dialog.edtDataSource, dataSource);
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.edtUserID->text(), userId);
    QCOMPARE(dialog.edtDataSource->text(), dataSource);
    // Not QCOMPARE, which would print both strings on failure, password included; the message here
    // masks it in each.
    QVERIFY2(dialog.ConnectionString == expected,
             qPrintable(maskedPassword(dialog.ConnectionString, password) + QStringLiteral("\n   expected: ")
                        + maskedPassword(expected, password)));
}

void TestConnectionDialog::enterInAnyFieldAccepts_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<int>("key");
    QTest::newRow("Return in user ID") << "edtUserID" << int(Qt::Key_Return);
    QTest::newRow("Return in password") << "edtPassword" << int(Qt::Key_Return);
    // Key_Enter is the key on the numeric pad, Key_Return the one on the main block; the dialog
    // has to take both.
    QTest::newRow("Enter in password") << "edtPassword" << int(Qt::Key_Enter);
    QTest::newRow("Return in data source") << "edtDataSource" << int(Qt::Key_Return);
}

void TestConnectionDialog::enterInAnyFieldAccepts()
{
    QFETCH(QString, fieldName);
    QFETCH(int, key);

    TfrmParametrs dialog;
    dialog.edtUserID->setText(QStringLiteral("scott"));
    dialog.edtDataSource->setText(QStringLiteral("orcl"));
    const int result = execWith(dialog, [&] {
        // The semicolon makes the password need quotes in the string, so this also shows that
        // accepting by key builds the string with the same quoting as a click on OK.
        QTest::keyClicks(dialog.edtPassword, QStringLiteral("pw;1"));
        QTest::keyClick(field(dialog, fieldName), Qt::Key(key));
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY2(dialog.ConnectionString
                 == QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;"
                                   "User ID=scott;Password=\"pw;1\";Data Source=orcl"),
             qPrintable(maskedPassword(dialog.ConnectionString, QStringLiteral("pw;1"))));
}

void TestConnectionDialog::otherWaysOutCancel_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Esc in password") << "esc";
    QTest::newRow("close box") << "close";
    QTest::newRow("Cancel button") << "cancel";
}

void TestConnectionDialog::otherWaysOutCancel()
{
    QFETCH(QString, way);

    TfrmParametrs dialog;
    const int result = execWith(dialog, [&] {
        QTest::keyClicks(dialog.edtUserID, QStringLiteral("scott"));
        QTest::keyClicks(dialog.edtPassword, QStringLiteral("tiger"));
        // The key goes to the password field, not to the dialog, so the field has to let Esc
        // through for the dialog to close.
        if (way == QLatin1String("esc"))
            QTest::keyClick(dialog.edtPassword, Qt::Key_Escape);
        else if (way == QLatin1String("close"))
            dialog.close();
        else
            QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Rejected));
    // The string is built on accepting only: the typed name and password must not reach a caller
    // that reads it after a cancel.
    QVERIFY(dialog.ConnectionString.isEmpty());
}

void TestConnectionDialog::hiddenButtonBuildsWithoutClosing()
{
    TfrmParametrs dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.edtUserID->setText(QStringLiteral("u"));
    // click() works on a hidden button as long as it is enabled, so the handler runs although no
    // user could press it.
    dialog.btnSetConnection->click();
    QVERIFY(dialog.isVisible());
    // Fields left empty keep their keyword with nothing after the equals sign, rather than being
    // left out.
    QCOMPARE(dialog.ConnectionString, QStringLiteral("Provider=MSDAORA.1;Persist Security Info=False;User ID=u;"
                                                     "Password=;Data Source="));
}

void TestConnectionDialog::initialFocus_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("focused");
    // The rows spell out one rule: the focus goes to the first empty field in the order user ID,
    // password, data source, and to the user ID when none is empty. With scott and x filled in,
    // for example, it lands on the data source.
    QTest::newRow("nothing prefilled") << ""
                                       << ""
                                       << ""
                                       << "edtUserID";
    QTest::newRow("user ID and data source") << "scott"
                                             << ""
                                             << "orcl"
                                             << "edtPassword";
    QTest::newRow("user ID only") << "scott"
                                  << ""
                                  << ""
                                  << "edtPassword";
    QTest::newRow("user ID and password") << "scott"
                                          << "x"
                                          << ""
                                          << "edtDataSource";
    QTest::newRow("all filled") << "scott"
                                << "x"
                                << "orcl"
                                << "edtUserID";
    QTest::newRow("data source only") << ""
                                      << ""
                                      << "orcl"
                                      << "edtUserID";
    // The text is not trimmed for the rule, so a single blank counts as filled and the password is
    // next.
    QTest::newRow("blank user ID is not empty") << " "
                                                << ""
                                                << ""
                                                << "edtPassword";
}

void TestConnectionDialog::initialFocus()
{
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, dataSource);
    QFETCH(QString, focused);

    TfrmParametrs dialog;
    dialog.edtUserID->setText(userId);
    dialog.edtPassword->setText(password);
    dialog.edtDataSource->setText(dataSource);
    dialog.show();
    // Waits for the window to be active, not just exposed, because the application has no focus
    // widget in a window that is not active.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The first check asks which field the dialog itself would give the focus to, the second which
    // one really receives the keys.
    QCOMPARE(dialog.focusWidget(), field(dialog, focused));
    QCOMPARE(QApplication::focusWidget(), field(dialog, focused));
}

void TestConnectionDialog::focusRuleRunsOnEveryShow()
{
    TfrmParametrs dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.focusWidget(), dialog.edtUserID);
    // The same dialog is hidden and shown again. Without the rule running anew, the focus would
    // stay on the user ID, where the first show put it.
    dialog.hide();

    dialog.edtUserID->setText(QStringLiteral("scott"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.focusWidget(), dialog.edtPassword);
}

void TestConnectionDialog::passwordIsMasked()
{
    TfrmParametrs dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.edtPassword, QStringLiteral("ab;="));
    QCOMPARE(dialog.edtPassword->echoMode(), QLineEdit::Password);
    // displayText() is what gets painted: four typed characters, four asterisks. The character is
    // checked too, since Qt's default for it depends on the style.
    QCOMPARE(dialog.edtPassword->displayText(), QStringLiteral("****"));
    QCOMPARE(dialog.edtUserID->echoMode(), QLineEdit::Normal);
}

void TestConnectionDialog::centredOverParent_data()
{
    QTest::addColumn<QRect>("parentGeometry");
    QTest::addColumn<bool>("centred");
    QTest::newRow("inside the screen") << QRect(200, 150, 700, 500) << true;
    // The centre of this parent is near -400, -350, so a dialog centred on it would start at
    // negative coordinates. The row therefore asks only that the dialog's left and top edges stay
    // on the screen.
    QTest::newRow("partly off the top left") << QRect(-600, -500, 400, 300) << false;
}

void TestConnectionDialog::centredOverParent()
{
    QFETCH(QRect, parentGeometry);
    QFETCH(bool, centred);

    QWidget mainWindow;
    mainWindow.setGeometry(parentGeometry);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    TfrmParametrs dialog(&mainWindow);
    for (int shown = 0; shown < 2; ++shown) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect frame = dialog.frameGeometry();
        QVERIFY(frame.left() >= 0);
        QVERIFY(frame.top() >= 0);
        if (centred) {
            const QPoint delta = frame.center() - mainWindow.frameGeometry().center();
            // The distance is the sum of both offsets, so 2 and 2 pass while 3 and 2 fail; that
            // leaves room for halves lost when odd sizes are centred.
            QVERIFY2(delta.manhattanLength() <= 4,
                     qPrintable(QStringLiteral("off by %1, %2").arg(delta.x()).arg(delta.y())));
        }
        // Shown again after the main window moved, it follows the window.
        dialog.hide();
        // The move adds up to 70 pixels, far over the tolerance of 4, so on the second pass a
        // dialog that kept its old place would fail.
        mainWindow.move(mainWindow.pos() + QPoint(40, 30));
    }
}

// Typing in the data source field offers the user's and the system's data
// source names that start with the text, each once; the text stays as
// typed until one is chosen, and the chosen one is what OK sends.
void TestConnectionDialog::dataSourceCompletions()
{
    TfrmParametrs dialog;
    // Compared again at the end: offering completions must not move or resize the field.
    const QRect before = dialog.edtDataSource->geometry();
    QStringList offered;
    QString typed;
    const int result = execWith(dialog, [&] {
        QTest::keyClicks(dialog.edtUserID, QStringLiteral("scott"));
        QTest::keyClicks(dialog.edtPassword, QStringLiteral("tiger"));
        activateField(dialog, dialog.edtDataSource);
        QTest::keyClicks(dialog.edtDataSource, QStringLiteral("zem"));
        QCompleter *completer = dialog.edtDataSource->completer();
        QVERIFY(completer);
        QTRY_VERIFY(completer->popup()->isVisible());
        // The popup's model holds just the rows that match the text, not the full list of data
        // sources, so these are the names the user sees.
        QAbstractItemModel *shown = completer->popup()->model();
        for (int i = 0; i < shown->rowCount(); ++i)
            offered << shown->index(i, 0).data().toString();
        // Read before the arrow keys, since moving through the list can put the highlighted name
        // into the field.
        typed = dialog.edtDataSource->text();
        // The open popup takes the keys. The first Down highlights zembrio_alpha, the second
        // Zembrio_Beta, and Return chooses it.
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        // The popup has to be gone before OK is clicked, as an open one can take the mouse click
        // for itself.
        QTRY_VERIFY(!completer->popup()->isVisible());
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    });
    // Of the five sections in the two files, zembrio_alpha is listed once though it occurs twice,
    // and other is dropped. Zembrio_Beta is there because the match with zem ignores case.
    QCOMPARE(offered, (QStringList{"zembrio_alpha", "Zembrio_Beta", "zembrio_system"}));
    QCOMPARE(typed, QStringLiteral("zem"));
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.edtDataSource->text(), QStringLiteral("Zembrio_Beta"));
    // The expected string carries the chosen name in full, so sending the typed zem instead would
    // fail here.
    QCOMPARE(dialog.ConnectionString,
             buildConnectionString(QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("Zembrio_Beta")));
    QCOMPARE(dialog.edtDataSource->geometry(), before);
}

// Enter while the completions show sends the text as typed, as Enter does
// in every field.
void TestConnectionDialog::enterWithCompletionsShownAccepts()
{
    TfrmParametrs dialog;
    dialog.edtUserID->setText(QStringLiteral("scott"));
    dialog.edtPassword->setText(QStringLiteral("tiger"));
    const int result = execWith(dialog, [&] {
        activateField(dialog, dialog.edtDataSource);
        // Matches zembrio_alpha alone, so an Enter that took the completion would leave that
        // longer name in the field, and the last check would see it.
        QTest::keyClicks(dialog.edtDataSource, QStringLiteral("zembrio_a"));
        QTRY_VERIFY(dialog.edtDataSource->completer()->popup()->isVisible());
        QTest::keyClick(dialog.edtDataSource->completer()->popup(), Qt::Key_Return);
        // A way out in case Enter closes only the popup: after two seconds the dialog is rejected,
        // and the test fails on the result instead of waiting forever. When Enter works, the timer
        // goes with the dialog and does not fire.
        QTimer::singleShot(2000, &dialog, [&] { dialog.reject(); });
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.edtDataSource->text(), QStringLiteral("zembrio_a"));
}

QTEST_MAIN(TestConnectionDialog)
#include "test_connection_dialog.moc"
