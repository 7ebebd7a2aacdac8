// SQL files through the real window: Ctrl+O opens as a drop loads, Ctrl+S
// saves back with the file's own line breaks as UTF-8, Ctrl+Shift+S and a
// text of no file ask where; a save that fails (read-only folder, full disk,
// a folder that became a file) leaves the old file as it was and says why;
// closing asks about unsaved changes only for such a file.
#include "editor/EditorText.h"
#include "support/FileBytes.h"
#include "support/ModalWatcher.h"
#include "support/RunWindow.h"
#include "support/TestEnvironment.h"

#include "app/frmMainU.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <Qsci/qsciscintilla.h>

namespace {
void focusEditor(TfrmMain *w)
{
    RunWindow::focusOn(w, w->mmSQLText);
}

struct Window {
    std::unique_ptr<TfrmMain> w = std::make_unique<TfrmMain>();
    Window()
    {
        w->StartUpTimer->stop();
        w->show();
        focusEditor(w.get());
    }
    ~Window()
    {
        if (w && w->isVisible()) {
            ModalWatcher discard([](QWidget *m) {
                if (auto *box = qobject_cast<QMessageBox *>(m))
                    box->button(QMessageBox::Discard)->click();
            });
            w->close();
        }
    }
    TfrmMain *operator->() const { return w.get(); }
};

void key(QWidget *to, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(to, k, mods);
}

// Answers every modal that opens: a file dialog gets `path` chosen, a
// message box the button `answer` (else its escape button); the boxes' texts
// are kept in order. The same file dialog shown again is answered again
// (ModalWatcher answers a window once). Answers are given from the event
// loop, not from the poll: a dialog's accept may open a box of its own, and
// the poll must go on to answer that. A modal still open after many answers
// is rejected, so that a test fails rather than hangs.
struct Answers {
    QString path;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QStringList boxes;
    QStringList dialogs;
    QTimer poll;
    QPointer<QWidget> last;
    int sameAgain = 0;
    Answers()
    {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            sameAgain = modal == last ? sameAgain + 1 : 0;
            last = modal;
            if (sameAgain > 100) {
                static_cast<QDialog *>(modal)->reject();
                return;
            }
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                dialogs << files->objectName();
                QMetaObject::invokeMethod(
                    files,
                    [files, path = path] {
                        // As a user types a name: what the dialog had
                        // selected in its list (the file it was opened on)
                        // is deselected.
                        files->findChild<QListView *>(QStringLiteral("listView"))->clearSelection();
                        files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
                        static_cast<QDialog *>(files)->accept();
                    },
                    Qt::QueuedConnection);
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                boxes << box->text();
                QAbstractButton *button = box->button(answer) ? box->button(answer) : box->escapeButton();
                QMetaObject::invokeMethod(
                    box, [box, button] { button ? button->click() : box->reject(); }, Qt::QueuedConnection);
            }
        });
        poll.start();
    }
};

void drop(QsciScintilla *editor, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(20, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &dropped);
}

// The folder's file names, hidden ones (a left-over temporary file) included.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

void typeAtEnd(TfrmMain *w, const QString &text)
{
    focusEditor(w);
    key(w->mmSQLText, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w->mmSQLText, text);
}

void openFile(TfrmMain *w, const QString &path)
{
    Answers a;
    a.path = path;
    focusEditor(w);
    key(w->mmSQLText, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(a.dialogs, QStringList{QStringLiteral("OpenSqlDlg")});
    QCOMPARE(a.boxes, QStringList());
}

// A mount made for one test and undone after it; the tests run as root, for
// whom permission bits stop nothing.
struct Mount {
    QString point;
    bool ok = false;
    static bool run(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("mount"), args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    ~Mount()
    {
        if (ok)
            QProcess::execute(QStringLiteral("umount"), {point});
    }
};
} // namespace

class TestSqlFiles : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void nulRefused();
    void newTextAsksWhere();
    void failedSave_data();
    void failedSave();
    void closeQuestion_data();
    void closeQuestion();

private:
    TestDataHome dataHome;
};

void TestSqlFiles::roundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown"); // the editor's text once opened
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("LF") << QByteArray("select 1\nfrom dual\n") << "select 1\r\nfrom dual\r\n"
                        << QByteArray("select 1\nfrom dual\nx");
    QTest::newRow("CR LF") << QByteArray("select 1\r\nfrom dual") << "select 1\r\nfrom dual"
                           << QByteArray("select 1\r\nfrom dualx");
    QTest::newRow("UTF-16 LE: saved as UTF-8 without a mark")
        << QByteArray("\xFF\xFE\xE4\x00\n\x00\xAC\x20", 8) << "ä\r\n€" << QByteArray("\xC3\xA4\n\xE2\x82\xACx");
    QTest::newRow("UTF-8 mark dropped") << QByteArray("\xEF\xBB\xBFselect '\xC3\xA4'\r\n") << "select 'ä'\r\n"
                                        << QByteArray("select '\xC3\xA4'\r\nx");
}

void TestSqlFiles::roundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("query.sql"));
    QVERIFY(writeFileBytes(path, file));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    Window w;
    openFile(w.w.get(), path);
    QCOMPARE(editorText(w->mmSQLText), shown);
    QCOMPARE(w->sqlFileName(), path);
    QVERIFY(!w->sqlFileChanged());
    QVERIFY(!w->mmSQLText->isUndoAvailable());
    QCOMPARE(w->mmSQLText->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0L);
    QCOMPARE(w->StatusBar->text(), QStringLiteral("\"%1\" was opened.").arg(path));

    typeAtEnd(w.w.get(), QStringLiteral("x"));
    QVERIFY(w->sqlFileChanged());
    Answers a;
    key(w->mmSQLText, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(a.dialogs, QStringList()); // saved where it came from, without asking
    QCOMPARE(readFileBytes(path), saved);
    QCOMPARE(w->StatusBar->text(), QStringLiteral("The text was saved to \"%1\".").arg(path));
    QVERIFY(!w->sqlFileChanged());
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("query.sql")});
    // The old file's permissions, not the usual ones of a new file.
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                        | QFile::ExeOther;
    QCOMPARE(QFile::permissions(path) & modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

void TestSqlFiles::nulRefused()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("nul.sql"));
    QVERIFY(writeFileBytes(path, QByteArray("delete from t\0 where id = 1;", 28)));
    Window w;
    setEditorText(w->mmSQLText, QStringLiteral("kept"));
    Answers a;
    a.path = path;
    key(w->mmSQLText, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(a.boxes,
             QStringList{QStringLiteral("File %1 holds a NUL byte at offset 13 and was not loaded.").arg(path)});
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("kept"));
    QCOMPARE(w->sqlFileName(), QString());
}

void TestSqlFiles::newTextAsksWhere()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    Window w;
    setEditorText(w->mmSQLText, QStringLiteral("select 1\r\nfrom dual"));
    Answers a;
    a.path = d.filePath(QStringLiteral("new")); // the suffix comes by itself
    key(w->mmSQLText, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(a.dialogs, QStringList{QStringLiteral("SaveSqlDlg")});
    QCOMPARE(readFileBytes(d.filePath("new.sql")), QByteArray("select 1\nfrom dual")); // LF for a new file
    QCOMPARE(w->sqlFileName(), d.filePath("new.sql"));

    // Ctrl+Shift+S always asks, and the text is that file's from then on.
    a.path = d.filePath(QStringLiteral("other.sql"));
    key(w->mmSQLText, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(a.boxes, QStringList()); // other.sql, not new.sql, the dialog's first choice
    QCOMPARE(a.dialogs.size(), 2);
    QCOMPARE(w->sqlFileName(), d.filePath("other.sql"));
    typeAtEnd(w.w.get(), QStringLiteral(";"));
    key(w->mmSQLText, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(a.dialogs.size(), 2);
    QCOMPARE(readFileBytes(d.filePath("other.sql")), QByteArray("select 1\nfrom dual;"));
    QCOMPARE(readFileBytes(d.filePath("new.sql")), QByteArray("select 1\nfrom dual"));

    // A dropped file does not become the file: Ctrl+S asks again.
    QVERIFY(writeFileBytes(d.filePath("dropped.sql"), "select 2\n"));
    drop(w->mmSQLText, d.filePath("dropped.sql"));
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("select 2\r\n"));
    QCOMPARE(w->sqlFileName(), QString());
    a.path = d.filePath(QStringLiteral("third.sql"));
    focusEditor(w.w.get());
    key(w->mmSQLText, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(a.dialogs.size(), 3);
    QCOMPARE(readFileBytes(d.filePath("other.sql")), QByteArray("select 1\nfrom dual;"));
    QCOMPARE(readFileBytes(d.filePath("third.sql")), QByteArray("select 2\n"));
}

void TestSqlFiles::failedSave_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only folder") << "readonly"
                                      << "Read-only file system";
    QTest::newRow("full disk") << "full"
                               << "No space left on device";
    QTest::newRow("folder replaced by a file") << "notdir"
                                               << "Not a directory";
}

void TestSqlFiles::failedSave()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QDir d(dir.path());
    QVERIFY(d.mkdir("folder"));
    const QString folder = d.filePath("folder");
    const QString path = folder + QStringLiteral("/query.sql");
    const QByteArray old("select 1\n");
    Mount mount;
    mount.point = folder;
    if (how == QLatin1String("full")) {
        mount.ok = Mount::run({"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder});
        if (!mount.ok)
            QSKIP("cannot mount a tmpfs here (not root?)");
    }
    QVERIFY(writeFileBytes(path, old));
    Window w;
    openFile(w.w.get(), path);
    typeAtEnd(w.w.get(), QStringLiteral("x"));
    QString current = path;
    if (how == QLatin1String("full")) {
        // More than the file system holds, in one insertion (append() would
        // empty the undo history).
        const QByteArray more(200'000, 'y');
        w->mmSQLText->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(more.size()), more.constData());
    } else if (how == QLatin1String("readonly")) {
        mount.ok = Mount::run({"--bind", folder, folder}) && Mount::run({"-o", "remount,ro,bind", folder});
        if (!mount.ok)
            QSKIP("cannot make a read-only bind mount here (not root?)");
    } else {
        QVERIFY(d.rename("folder", "moved"));
        QVERIFY(writeFileBytes(folder, "a file where the folder was"));
        current = d.filePath("moved/query.sql");
    }

    Answers a;
    key(w->mmSQLText, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(a.boxes, QStringList{QStringLiteral("The file \"%1\" could not be saved: %2.").arg(path, reason)});
    QCOMPARE(readFileBytes(current), old);
    QCOMPARE(namesIn(QFileInfo(current).absolutePath()), QStringList{QStringLiteral("query.sql")});
    QVERIFY(w->sqlFileChanged());
    QVERIFY(!w->StatusBar->text().contains(QStringLiteral("saved")));
}

void TestSqlFiles::closeQuestion_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer"); // to the question, if one comes
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("file"); // the file's bytes after

    const QByteArray old("select 1\n"), changed("select 1\nx");
    const int save = QMessageBox::Save, discard = QMessageBox::Discard, cancel = QMessageBox::Cancel;
    QTest::newRow("no file, text typed") << "typed" << save << false << true << old;
    QTest::newRow("opened, unchanged") << "opened" << save << false << true << old;
    QTest::newRow("opened, change undone") << "undone" << save << false << true << old;
    QTest::newRow("opened and changed: Save") << "changed" << save << true << true << changed;
    QTest::newRow("opened and changed: Discard") << "changed" << discard << true << true << old;
    QTest::newRow("opened and changed: Cancel keeps the window") << "changed" << cancel << true << false << old;
    QTest::newRow("saved, then changed") << "saved" << discard << true << true << changed;
    QTest::newRow("dropped and changed") << "dropped" << save << false << true << old;
}

void TestSqlFiles::closeQuestion()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    QFETCH(QByteArray, file);

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("query.sql"));
    QVERIFY(writeFileBytes(path, "select 1\n"));
    Window w;
    if (how == QLatin1String("dropped")) {
        drop(w->mmSQLText, path);
        QCOMPARE(editorText(w->mmSQLText), QStringLiteral("select 1\r\n"));
    } else if (how != QLatin1String("typed")) {
        openFile(w.w.get(), path);
    }
    if (how != QLatin1String("opened"))
        typeAtEnd(w.w.get(), QStringLiteral("x"));
    if (how == QLatin1String("undone"))
        key(w->mmSQLText, Qt::Key_Z, Qt::ControlModifier);
    if (how == QLatin1String("saved")) {
        key(w->mmSQLText, Qt::Key_S, Qt::ControlModifier);
        typeAtEnd(w.w.get(), QStringLiteral("y"));
    }

    Answers a;
    a.answer = QMessageBox::StandardButton(answer);
    QCOMPARE(w->close(), closed);
    const QString question = QStringLiteral("The text of \"%1\" has changes that are not saved. Save them?").arg(path);
    QCOMPARE(a.boxes, asked ? QStringList{question} : QStringList());
    QCOMPARE(!w->isVisible(), closed);
    QCOMPARE(w->closing(), closed);
    QCOMPARE(readFileBytes(path), file);
}

QTEST_MAIN(TestSqlFiles)
#include "test_sql_files.moc"
