// The connect flow through the real main window: the connection dialog, a
// failed and a successful opening, disconnecting, the log file dialog and
// the bytes the log receives. The password is never shown or written.
#include "ui/ApplicationTitle.h"
#include "app/frmMainU.h"
#include "connection/ConnectionStringBuilder.h"
#include "connection/SqlLog.h"
#include "connection/frmParametrsU.h"
#include "dataaccess/Connection.h"
#include "dataaccess/Errors.h"
#include "editor/EditorText.h"
#include "support/FileBytes.h"
#include "support/ForeignLock.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <Qsci/qsciscintilla.h>

namespace {

// Distinctive, and with a ";" that would end the value early if unquoted.
const QString kPassword = QStringLiteral("s3cr;et");

const QString kLogDialogTitle = QStringLiteral("Select a sql log file, click cancel to not log");

// Everything any test prints or Qt warns about, to make sure the password
// never reaches the output.
QStringList &printed()
{
    static QStringList lines;
    return lines;
}
QtMessageHandler previousHandler = nullptr;
void recordingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    printed().append(text);
    if (previousHandler)
        previousHandler(type, context, text);
}

// What a modal window showed when it was answered.
struct Seen {
    QString title;
    QString text;
    QString userId, password, dataSource;
    QString focus;                // object name of the dialog's focused field
    QWidget *mainFocus = nullptr; // the main window's focus child meanwhile
    QStringList filters;
    QStringList selected;
    QString defaultSuffix;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
};

using Step = std::function<void(QWidget *, Seen &)>;

// Answers the modal windows that open during one action, in order, one step
// each. Steps run from the event loop that the modal's exec() keeps
// running, a moment after the window shows, so a step may open another
// modal of its own (the file dialog's warning, say). Modals beyond the
// script are cancelled and counted as unexpected.
class ModalScript : public QObject
{
public:
    explicit ModalScript(QList<Step> steps) : steps(std::move(steps)), seen(this->steps.size())
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start();
    }

    int answered() const { return done; }
    QStringList unexpected;
    // Ends the script, so that it leaves the modals of later actions alone.
    void stop() { timer.stop(); }

    const Seen &at(int i) const { return seen.at(i); }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (modal == last) {
            // A step that left its window open would otherwise hang the test.
            if (sinceAnswer.elapsed() > 10000) {
                unexpected.append(QStringLiteral("still open: ") + modal->windowTitle());
                if (auto *d = qobject_cast<QDialog *>(modal))
                    d->reject();
                sinceAnswer.restart();
            }
            return;
        }
        last = modal;
        sinceAnswer.start();
        if (done >= steps.size()) {
            unexpected.append(modal->windowTitle());
            QTimer::singleShot(0, modal, [modal] {
                if (auto *d = qobject_cast<QDialog *>(modal))
                    d->reject();
            });
            return;
        }
        const int i = done++;
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, this, [this, i, target] {
            if (target)
                steps[i](target, seen[i]);
        });
    }

    QList<Step> steps;
    QList<Seen> seen;
    QTimer timer;
    QPointer<QWidget> last;
    QElapsedTimer sinceAnswer;
    int done = 0;
};

// The connection dialog: note what it shows, type the values, press OK.
Step typeAndAccept(const QString &userId, const QString &password, const QString &dataSource)
{
    return [=](QWidget *modal, Seen &seen) {
        auto *dialog = qobject_cast<TfrmParametrs *>(modal);
        QVERIFY(dialog);
        seen.title = dialog->windowTitle();
        seen.userId = dialog->edtUserID->text();
        seen.password = dialog->edtPassword->text();
        seen.dataSource = dialog->edtDataSource->text();
        seen.focus = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        dialog->edtUserID->setText(userId);
        dialog->edtPassword->setText(password);
        dialog->edtDataSource->setText(dataSource);
        dialog->OKBtn->click();
    };
}

// What the log file dialog shows, and where the main window's focus is.
void noteFileDialog(QFileDialog *files, Seen &seen)
{
    seen.title = files->windowTitle();
    seen.filters = files->nameFilters();
    seen.selected = files->selectedFiles();
    seen.defaultSuffix = files->defaultSuffix();
    seen.fileMode = files->fileMode();
    seen.mainFocus = files->parentWidget()->focusWidget();
}

// Types `path` into the file dialog's name field, as the user would (a
// selectFile() on the shown dialog would leave the focused field alone),
// and presses Open; the dialog checks the name itself.
void typeFileName(QFileDialog *files, const QString &path)
{
    auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    static_cast<QDialog *>(files)->accept();
}

// The visible popup windows (completion lists, menus), wherever they belong.
QList<QWidget *> visiblePopups()
{
    QList<QWidget *> popups;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowType() == Qt::Popup)
            popups.append(top);
    return popups;
}

// Types `path` key by key into the name field until the file name
// completion list shows, then presses Enter where the keys go: the list.
Step typeFileNameAndEnter(const QString &path)
{
    return [=](QWidget *modal, Seen &seen) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        QVERIFY(files);
        noteFileDialog(files, seen);
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setFocus();
        for (QChar c : path) {
            QWidget *target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : name;
            QTest::keyClicks(target, QString(c));
        }
        QTRY_VERIFY2(!visiblePopups().isEmpty(), "the completion list never showed");
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    };
}

// Any dialog: note what it shows and cancel it.
Step cancel()
{
    return [](QWidget *modal, Seen &seen) {
        seen.title = modal->windowTitle();
        if (auto *dialog = qobject_cast<TfrmParametrs *>(modal)) {
            seen.userId = dialog->edtUserID->text();
            seen.password = dialog->edtPassword->text();
            seen.dataSource = dialog->edtDataSource->text();
            seen.focus = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        }
        if (auto *files = qobject_cast<QFileDialog *>(modal))
            noteFileDialog(files, seen);
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
    };
}

// The log file dialog: note what it shows, choose `path`.
// `afterChoice` runs once the dialog has accepted the choice, before the
// window gets to open the file, as another program might act meanwhile.
Step chooseFile(const QString &path, std::function<void()> afterChoice = {})
{
    return [=](QWidget *modal, Seen &seen) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        QVERIFY(files);
        noteFileDialog(files, seen);
        typeFileName(files, path);
        QVERIFY(!files->isVisible());
        if (afterChoice)
            afterChoice();
    };
}

// A message box: note its caption and text, press OK.
Step confirmBox()
{
    return [](QWidget *modal, Seen &seen) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        seen.title = box->windowTitle();
        seen.text = box->text();
        box->button(QMessageBox::Ok)->click();
    };
}

// The message that opening a connection with these values raises by itself.
QString openingError(const QString &userId, const QString &password, const QString &dataSource)
{
    Connection connection;
    connection.setConnectionString(buildConnectionString(userId, password, dataSource));
    try {
        connection.setConnected(true);
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<opened>");
}

// True when the text shows no trace of the password.
bool clean(const QString &text)
{
    return !text.contains(QStringLiteral("s3cr"));
}
bool clean(const QByteArray &bytes)
{
    return !bytes.contains("s3cr");
}

} // namespace

class TestConnectFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void failedConnect_data();
    void failedConnect();
    void successfulConnect_data();
    void successfulConnect();
    void disconnectChangesOnlyTheLook();
    void reconnect_data();
    void reconnect();
    void refusedLogFile_data();
    void refusedLogFile();
    void dialogRefusesNameThatDoesNotExist();
    void noPopupOutlivesLogDialog();
    void logBytesForOnePeriod();

private:
    std::unique_ptr<TfrmMain> window();
    // Clicks Connect as the user would, answering the modals with `steps`.
    void clickConnect(ModalScript &script);
    void run(const QString &text);

    TestDataHome dataHome;
    QTemporaryDir dir;
    QDateTime now;
    std::unique_ptr<TfrmMain> w;
};

void TestConnectFlow::initTestCase()
{
    previousHandler = qInstallMessageHandler(recordingHandler);
}

void TestConnectFlow::init()
{
    setApplicationTitle(QStringLiteral("Zembrio"));
    now = QDateTime(QDate(2006, 12, 14), QTime(14, 5));
    w = window();
}

void TestConnectFlow::cleanup()
{
    w.reset();
    for (const QString &line : printed())
        QVERIFY2(clean(line), "the password reached the output");
    printed().clear();
}

void TestConnectFlow::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

std::unique_ptr<TfrmMain> TestConnectFlow::window()
{
    auto main = std::make_unique<TfrmMain>();
    main->StartUpTimer->stop();
    main->replaceSqlLog(
        std::make_unique<SqlLog>([this] { return now; }, QLocale(QLocale::English, QLocale::UnitedStates)));
    main->show();
    main->activateWindow();
    if (!QTest::qWaitForWindowExposed(main.get()))
        qWarning("main window not exposed");
    return main;
}

void TestConnectFlow::clickConnect(ModalScript &script)
{
    // A real click: errors that escape the handler reach the error box.
    w->btConnect->click();
    script.stop();
    QCOMPARE(script.unexpected, QStringList());
}

void TestConnectFlow::run(const QString &text)
{
    setEditorText(w->mmSQLText, text);
    w->click(w->btRunSQL);
    QVERIFY2(w->StatusBar->text().startsWith(QStringLiteral("Command was carried out.")),
             qPrintable(w->StatusBar->text()));
}

void TestConnectFlow::failedConnect_data()
{
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("driverSays");
    QTest::newRow("ODBC name that does not exist") << "no_such_dsn"
                                                   << "not found";
    QTest::newRow("database file that does not exist") << "@/no/such/folder/x.db"
                                                       << "does not exist";
    QTest::newRow("sqlite: in a missing folder") << "sqlite:@/no/such/folder/x.db"
                                                 << "unable to open";
}

void TestConnectFlow::failedConnect()
{
    QFETCH(QString, dataSource);
    QFETCH(QString, driverSays);
    dataSource.replace(u'@', dir.path());

    const QString before = w->Label1->text();
    ModalScript first({typeAndAccept(QStringLiteral("scott"), kPassword, dataSource)});
    clickConnect(first);
    QCOMPARE(first.answered(), 1); // no log file offered
    QCOMPARE(first.at(0).title, QStringLiteral("Connect to Oracle"));

    const QString status = w->StatusBar->text();
    QVERIFY2(clean(status), "the password is in the status text");
    QVERIFY2(status.contains(driverSays, Qt::CaseInsensitive), qPrintable(status));
    const QString driverMessage = openingError(QStringLiteral("scott"), kPassword, dataSource);
    QVERIFY(clean(driverMessage));
    QCOMPARE(status, driverMessage);

    QVERIFY(!w->ADOConnection1->connected());
    QVERIFY(!w->btRunSQL->isEnabled());
    QVERIFY(!w->btnRunMultipleSQL->isEnabled());
    QCOMPARE(w->btConnect->text(), QStringLiteral("Connect"));
    QVERIFY(!w->ButtonPanel->isVisible());
    QCOMPARE(w->Label1->text(), before);
    QCOMPARE(applicationTitle(), QStringLiteral("Zembrio"));
    QCOMPARE(w->lastUserID(), QStringLiteral("scott"));
    QCOMPARE(w->lastDataSource(), dataSource);

    // The next attempt offers what was just typed, except the password, and
    // waits in the password field; cancelling it changes nothing.
    ModalScript second({cancel()});
    clickConnect(second);
    QCOMPARE(second.answered(), 1);
    QCOMPARE(second.at(0).userId, QStringLiteral("scott"));
    QCOMPARE(second.at(0).dataSource, dataSource);
    QVERIFY(second.at(0).password.isEmpty());
    QCOMPARE(second.at(0).focus, QStringLiteral("edtPassword"));
    QCOMPARE(w->StatusBar->text(), status);
    QVERIFY(!w->btRunSQL->isEnabled());
}

void TestConnectFlow::successfulConnect_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("dataSource");

    // "@" stands for the test's folder. A password that would add keywords
    // if it went in unquoted: another database, and the password kept in
    // the string read back.
    QTest::newRow("database file") << "scott" << kPassword + ";Data Source=@/injected.db"
                                   << "@/flow.db";
    QTest::newRow("password keeps itself hidden") << "scott" << kPassword + ";Persist Security Info=True"
                                                  << "@/hidden.db";
    QTest::newRow("quote first") << "scott"
                                 << "\"" + kPassword << "@/quoted.db";
    QTest::newRow("default database") << "scott" << kPassword << "";
    QTest::newRow("blanks and @ kept") << " sys @x " << kPassword << "@/with blanks.db";
    QTest::newRow("sqlite: creates the file") << "scott" << kPassword << "sqlite:@/new.db";
}

void TestConnectFlow::successfulConnect()
{
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, dataSource);
    dataSource.replace(u'@', dir.path());
    password.replace(u'@', dir.path());
    // A named file must exist, unless "sqlite:" asks for it to be created.
    const bool create = dataSource.startsWith(QStringLiteral("sqlite:"));
    const QString file = create ? dataSource.mid(7) : dataSource;
    if (!file.isEmpty() && !create)
        QVERIFY(writeFileBytes(file, ""));

    ModalScript script({typeAndAccept(userId, password, dataSource), cancel()});
    clickConnect(script);
    QCOMPARE(script.answered(), 2);

    QVERIFY(w->ADOConnection1->connected());
    QCOMPARE(w->Label1->text(), userId + "@" + dataSource);
    QCOMPARE(applicationTitle(), dataSource);
    QCOMPARE(w->btConnect->text(), QStringLiteral("Disconnect"));
    QVERIFY(w->ButtonPanel->isVisible());
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Connection was created"));
    QVERIFY(w->btRunSQL->isEnabled());
    QVERIFY(w->btnRunMultipleSQL->isEnabled());

    // The log file dialog came after the focus had moved to the editor.
    const Seen &files = script.at(1);
    QCOMPARE(files.title, kLogDialogTitle);
    QVERIFY(files.mainFocus == w->mmSQLText || w->mmSQLText->isAncestorOf(files.mainFocus));

    // Cancelled: no log.
    QVERIFY(!w->sqlLog().isOpen());

    // The database the user named is the one opened, whatever the password holds.
    if (!file.isEmpty())
        QVERIFY(QFile::exists(file));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("injected.db"))));
    QVERIFY2(clean(w->ADOConnection1->connectionString()), "the password is read back");
    QVERIFY(clean(w->StatusBar->text()));
    QVERIFY(clean(w->Label1->text()));
    QVERIFY(clean(applicationTitle()));
}

void TestConnectFlow::disconnectChangesOnlyTheLook()
{
    const QString db = dir.filePath(QStringLiteral("look.db"));
    QVERIFY(writeFileBytes(db, ""));
    const QString logPath = dir.filePath(QStringLiteral("look.sql"));
    QVERIFY(writeFileBytes(logPath, ""));

    ModalScript connectScript({typeAndAccept(QStringLiteral("scott"), kPassword, db), chooseFile(logPath)});
    clickConnect(connectScript);
    QCOMPARE(connectScript.answered(), 2);
    const Seen &files = connectScript.at(1);
    QCOMPARE(files.filters, QStringList({"SQL Files (*.sql)", "All Files (*.*)"}));
    QCOMPARE(files.defaultSuffix, QStringLiteral("sql"));
    QCOMPARE(files.fileMode, QFileDialog::ExistingFile);
    QVERIFY(w->sqlLog().isOpen());
    setEditorText(w->mmSQLText, QStringLiteral("select 1"));
    const QByteArray logged = readFileBytes(logPath);

    ModalScript none({});
    clickConnect(none);
    QCOMPARE(none.answered(), 0);

    QVERIFY(!w->ADOConnection1->connected());
    QCOMPARE(w->btConnect->text(), QStringLiteral("Connect"));
    QVERIFY(!w->btRunSQL->isEnabled());
    QVERIFY(!w->btnRunMultipleSQL->isEnabled());
    QVERIFY(!w->ButtonPanel->isVisible());
    // Nothing else changes.
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Connection was created"));
    QCOMPARE(applicationTitle(), db);
    QCOMPARE(w->Label1->text(), "scott@" + db);
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("select 1"));
    QVERIFY(w->sqlLog().isOpen());
    QCOMPARE(readFileBytes(logPath), logged);
}

void TestConnectFlow::noPopupOutlivesLogDialog()
{
    // Two names that share a start, so the completion list has a choice.
    const QString logPath = dir.filePath(QStringLiteral("popup-a.sql"));
    QVERIFY(writeFileBytes(logPath, ""));
    QVERIFY(writeFileBytes(dir.filePath(QStringLiteral("popup-b.sql")), ""));
    const QString db = dir.filePath(QStringLiteral("popup.db"));
    QVERIFY(writeFileBytes(db, ""));

    ModalScript script({typeAndAccept(QStringLiteral("scott"), kPassword, db), typeFileNameAndEnter(logPath)});
    clickConnect(script);
    QCOMPARE(script.answered(), 2);
    QVERIFY(w->sqlLog().isOpen());
    QVERIFY(!w->OpenDlg->isVisible());
    // Late completions (the file model loads in the background) must not
    // bring the list back either.
    QTest::qWait(300);
    QCOMPARE(visiblePopups(), QList<QWidget *>());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void TestConnectFlow::reconnect_data()
{
    QTest::addColumn<bool>("chooseAgain");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray firstPeriod = "-- starting session at scott@@/one.db  14Dec2006 - 2:05 PM --\r\n"
                                   "-- [Query 14Dec2006 - 2:06 PM] --\r\nselect 1 as n\r\n\r\n;";
    QTest::newRow("file dialog cancelled: same period goes on")
        << false
        << firstPeriod
               + "-- [Query 14Dec2006 - 2:09 PM] --\r\nselect 2 as n\r\n\r\n;"
                 "-- ending session at 14Dec2006 - 2:10 PM --\r\n";
    QTest::newRow("same file chosen again: end line, then a new start line")
        << true
        << firstPeriod
               + "-- ending session at 14Dec2006 - 2:08 PM --\r\n"
                 "-- starting session at adams@@/two.db  14Dec2006 - 2:08 PM --\r\n"
                 "-- [Query 14Dec2006 - 2:09 PM] --\r\nselect 2 as n\r\n\r\n;"
                 "-- ending session at 14Dec2006 - 2:10 PM --\r\n";
}

void TestConnectFlow::reconnect()
{
    QFETCH(bool, chooseAgain);
    QFETCH(QByteArray, expected);
    expected.replace(QByteArray("@/"), QFile::encodeName(dir.path()) + '/');
    const QString one = dir.filePath(QStringLiteral("one.db"));
    const QString two = dir.filePath(QStringLiteral("two.db"));
    QVERIFY(writeFileBytes(one, "") && writeFileBytes(two, ""));
    const QString logPath = dir.filePath(QStringLiteral("periods.sql"));
    QVERIFY(writeFileBytes(logPath, ""));

    ModalScript first({typeAndAccept(QStringLiteral("scott"), kPassword, one), chooseFile(logPath)});
    clickConnect(first);
    now = now.addSecs(60);
    run(QStringLiteral("select 1 as n"));

    ModalScript disconnect({});
    clickConnect(disconnect);

    // A failed attempt in between leaves the log open and silent.
    now = now.addSecs(60);
    ModalScript failed({typeAndAccept(QStringLiteral("scott"), kPassword, QStringLiteral("no_such_dsn"))});
    clickConnect(failed);
    QCOMPARE(failed.answered(), 1);
    QVERIFY(w->sqlLog().isOpen());

    now = now.addSecs(60);
    ModalScript second(
        {typeAndAccept(QStringLiteral("adams"), kPassword, two), chooseAgain ? chooseFile(logPath) : cancel()});
    clickConnect(second);
    QCOMPARE(second.answered(), 2);
    // The file dialog starts from the last choice.
    QCOMPARE(second.at(1).selected, QStringList({logPath}));
    QVERIFY(w->sqlLog().isOpen());

    now = now.addSecs(60);
    run(QStringLiteral("select 2 as n"));
    now = now.addSecs(60);
    QVERIFY(w->close());

    const QByteArray bytes = readFileBytes(logPath);
    QVERIFY(clean(bytes));
    QCOMPARE(bytes, expected);
}

void TestConnectFlow::refusedLogFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("earlierLog");
    QTest::newRow("gone before it could be opened") << "gone" << false;
    QTest::newRow("locked by another process") << "locked" << false;
    QTest::newRow("gone, earlier log open") << "gone" << true;
    QTest::newRow("locked, earlier log open") << "locked" << true;
}

void TestConnectFlow::refusedLogFile()
{
    QFETCH(QString, how);
    QFETCH(bool, earlierLog);
    const QString db = dir.filePath(QStringLiteral("refused.db"));
    QVERIFY(writeFileBytes(db, ""));
    const QString earlierPath = dir.filePath(QStringLiteral("earlier.sql"));
    const QString target = dir.filePath(QStringLiteral("refused.sql"));
    QVERIFY(writeFileBytes(earlierPath, ""));
    QVERIFY(writeFileBytes(target, "theirs\r\n"));

    if (earlierLog) {
        ModalScript first({typeAndAccept(QStringLiteral("scott"), kPassword, db), chooseFile(earlierPath)});
        clickConnect(first);
        QVERIFY(w->sqlLog().isOpen());
        ModalScript disconnect({});
        clickConnect(disconnect);
    }

    std::unique_ptr<ForeignLock> lock;
    if (how == QLatin1String("locked")) {
        lock = std::make_unique<ForeignLock>(target);
        QVERIFY(lock->isHeld());
    }
    // Another program removes the file after the dialog accepted it.
    auto removeTarget = [&] {
        if (how == QLatin1String("gone"))
            QFile::remove(target);
    };

    now = now.addSecs(60);
    ModalScript script(
        {typeAndAccept(QStringLiteral("scott"), kPassword, db), chooseFile(target, removeTarget), confirmBox()});
    clickConnect(script);
    QCOMPARE(script.answered(), 3);
    const Seen &box = script.at(2);
    QVERIFY(clean(box.text));
    QCOMPARE(box.title, db);
    QCOMPARE(box.text, "Cannot open file " + target + ".");

    // Still connected; no log open.
    QVERIFY(!w->sqlLog().isOpen());
    QVERIFY(w->ADOConnection1->connected());
    QCOMPARE(w->btConnect->text(), QStringLiteral("Disconnect"));
    QCOMPARE(w->StatusBar->text(), QStringLiteral("Connection was created"));

    // Later runs and the close write nowhere.
    now = now.addSecs(60);
    run(QStringLiteral("select 3 as n"));
    QVERIFY(w->close());
    if (lock) {
        lock->release();
        QCOMPARE(readFileBytes(target), QByteArray("theirs\r\n"));
    } else {
        QVERIFY(!QFile::exists(target));
    }
    if (earlierLog)
        QVERIFY(readFileBytes(earlierPath).endsWith("\r\n-- ending session at 14Dec2006 - 2:06 PM --\r\n"));
    else
        QCOMPARE(readFileBytes(earlierPath), QByteArray());
}

void TestConnectFlow::dialogRefusesNameThatDoesNotExist()
{
    // The dialog takes existing files only, so the program never creates one.
    const QString db = dir.filePath(QStringLiteral("typed.db"));
    QVERIFY(writeFileBytes(db, ""));
    const QString missing = dir.filePath(QStringLiteral("new.sql"));
    ModalScript script({typeAndAccept(QStringLiteral("scott"), kPassword, db),
                        [&](QWidget *modal, Seen &seen) {
                            auto *files = qobject_cast<QFileDialog *>(modal);
                            QVERIFY(files);
                            seen.title = files->windowTitle();
                            typeFileName(files, missing); // refused with a warning of the dialog's own
                        },
                        confirmBox(), cancel()});
    clickConnect(script);
    QCOMPARE(script.answered(), 4);
    QVERIFY(script.at(2).text.contains(QStringLiteral("not found")));
    QCOMPARE(script.at(3).title, kLogDialogTitle);
    QVERIFY(!QFile::exists(missing));
    QVERIFY(!w->sqlLog().isOpen());
    QVERIFY(w->ADOConnection1->connected());
}

void TestConnectFlow::logBytesForOnePeriod()
{
    const QString db = dir.filePath(QStringLiteral("bytes.db"));
    QVERIFY(writeFileBytes(db, ""));
    const QString logPath = dir.filePath(QStringLiteral("bytes.sql"));
    QVERIFY(writeFileBytes(logPath, "-- earlier\r\n"));

    ModalScript script({typeAndAccept(QStringLiteral("scott"), kPassword, db), chooseFile(logPath)});
    clickConnect(script);
    QVERIFY(w->sqlLog().isOpen());

    // Each record takes its own time; the entries hold the editor text as
    // typed, comment and ";" included.
    now = QDateTime(QDate(2006, 12, 15), QTime(0, 7));
    run(QStringLiteral("create table t(x int);"));
    now = QDateTime(QDate(2006, 12, 15), QTime(9, 30));
    run(QStringLiteral("-- rows\nselect x from t;\n"));
    now = QDateTime(QDate(2007, 1, 2), QTime(23, 59));
    QVERIFY(w->close());

    const QByteArray bytes = readFileBytes(logPath);
    QVERIFY(clean(bytes));
    QCOMPARE(bytes, "-- earlier\r\n"
                    "-- starting session at scott@"
                        + QFile::encodeName(db)
                        + "  14Dec2006 - 2:05 PM --\r\n"
                          "-- [Query 15Dec2006 - 12:07 AM] --\r\ncreate table t(x int);\r\n\r\n;"
                          "-- [Query 15Dec2006 - 9:30 AM] --\r\n-- rows\r\nselect x from t;\r\n\r\n;"
                          "-- ending session at 02Jan2007 - 11:59 PM --\r\n");
}

QTEST_MAIN(TestConnectFlow)
#include "test_connect_flow.moc"
