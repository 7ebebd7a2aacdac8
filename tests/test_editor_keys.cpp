// The editor's keys and file drops through the real window: the history
// keys with a typed draft, Ctrl+Enter connected and not (its key-up
// included), and dropped files of every kind. Keys go to the widget that has
// the focus, press then release, as the keyboard sends them.
#include "editor/EditorText.h"
#include "support/FileBytes.h"
#include "support/ModalWatcher.h"
#include "support/RunWindow.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <Qsci/qsciscintilla.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Creates the one table that kA and kB select from.
const char *const kFixture = "CREATE TABLE emp (empno INTEGER, ename TEXT); INSERT INTO emp VALUES (1, 'KING');";
// Two statements that differ in text, so a check of the editor's text tells which history entry is
// shown.
const QString kA = QStringLiteral("select empno from emp");
const QString kB = QStringLiteral("select ename from emp");

// The window connected to SQLite, or a window that never connected.
struct Window {
    // Exactly one of the two pointers is set, for the life of the object. A test that uses
    // connected directly must have passed true, as it is null otherwise.
    std::unique_ptr<RunWindow> connected;
    std::unique_ptr<TfrmMain> alone;

    explicit Window(bool connect)
    {
        if (connect) {
            connected = std::make_unique<RunWindow>(QString::fromLatin1(kFixture));
        } else {
            alone = std::make_unique<TfrmMain>();
            // Stopped before the window is shown, so its timeout does not come up in the middle of
            // a test.
            alone->StartUpTimer->stop();
            alone->show();
        }
        // The connect's dialogs may still hold the focus for a moment.
        RunWindow::focusOn(get(), get()->mmSQLText);
    }
    ~Window()
    {
        // Only the window made here is closed by hand; a RunWindow is left to its own destructor.
        if (alone)
            alone->close();
    }
    // Hides which of the two windows is in use, so that w-> reads the same in connected and
    // unconnected rows.
    TfrmMain *get() const { return connected ? connected->get() : alone.get(); }
    TfrmMain *operator->() const { return get(); }
};

// The focus widget is looked up once, before the key goes down, so press and release reach the
// same widget even if the key opens a box in between. Something must have the focus, which is why
// Window ends its constructor by focusing the editor.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
}

// One key of a test's key string.
void press(QChar step)
{
    // Capitals and the small u and d stand for keys; any other character is typed as it is. A
    // capital X is therefore the Delete key here, and a test that wants the letter X has to type
    // it with keyClicks.
    switch (step.unicode()) {
    case 'U': return press(Qt::Key_Up, Qt::ControlModifier);
    case 'u': return press(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    case 'D': return press(Qt::Key_Down, Qt::ControlModifier);
    case 'd': return press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    case 'A': return press(Qt::Key_A, Qt::ControlModifier); // select all
    // With a single argument the overload for int is chosen, since a Qt::Key promotes to int and
    // would need a user-defined conversion to become a QChar. The call does not come back to this
    // function.
    case 'B': return press(Qt::Key_Backspace);
    case 'R': return press(Qt::Key_Return);
    case 'T': return press(Qt::Key_Tab);
    case 'X': return press(Qt::Key_Delete);
    case 'L': return press(Qt::Key_Left);
    case 'P': return press(Qt::Key_Up); // plain arrow
    default: QTest::keyClicks(QApplication::focusWidget(), QString(step));
    }
}

// A path that exists, is no folder and cannot be opened: a Unix socket
// (permissions would not stop a test running as root).
bool makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // With >= one byte of sun_path stays free for the terminating zero, which the zeroed addr
    // already holds. A temporary folder with a very long path ends here, and the caller's QVERIFY
    // reports it.
    if (fd < 0 || size_t(p.size()) >= sizeof addr.sun_path)
        return false;
    memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    // Binding is what creates the entry in the file system.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    // The entry outlives the closed descriptor, so the path still exists when the test drops it.
    return ok;
}

// Sends the two events of a drag from a file manager straight to the viewport. A QVERIFY that
// fails in here leaves only this helper: the test is marked as failed, but its caller goes on.
void drop(QsciScintilla *editor, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    // The URLs keep the order of paths, which the rows with several names depend on.
    data.setUrls(urls);
    const QPoint at(20, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the local data outlives both events.
    QApplication::sendEvent(editor->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &dropped);
}
} // namespace

// Each test is a table of rows, and each row builds its own Window, so no history, draft or undo
// state passes from one row to the next.
class TestEditorKeys : public QObject
{
    Q_OBJECT

private slots:
    void historyKeys_data();
    void historyKeys();
    void ctrlEnter_data();
    void ctrlEnter();
    void dropFiles_data();
    void dropFiles();

private:
    TestDataHome dataHome;
};

void TestEditorKeys::historyKeys_data()
{
    // The three columns run in step: texts and indexes need one entry for each key, because
    // historyKeys reads them by the key's position.
    QTest::addColumn<QString>("keys");       // see press(QChar)
    QTest::addColumn<QStringList>("texts");  // editor text after each key; "*": not checked
    // Indexes 0 and 1 are the entries A and B; 2, the size of the history, is the place of the
    // draft.
    QTest::addColumn<QList<int>>("indexes"); // HistoryIndex after each key

    // History [A, B], then the user types X.
    QTest::newRow("back and forth") << "UUUDDD" << QStringList{kB, kA, kA, kB, "X", "X"}
                                    << QList<int>{1, 0, 0, 1, 2, 2};
    QTest::newRow("Shift held as well changes nothing")
        << "uuudd" << QStringList{kB, kA, kA, kB, "X"} << QList<int>{1, 0, 0, 1, 2};
    // A selects all of X. Ctrl+Up and Ctrl+Down then neither recall an entry nor move the index
    // from 2.
    QTest::newRow("with text selected the editor keeps both keys")
        << "AUD" << QStringList{"X", "X", "X"} << QList<int>{2, 2, 2};
    // U shows B at index 1, and the six editing keys after it change the text or the caret but
    // leave the index at 1. D then goes to 2 and brings back X, so those edits did not replace the
    // draft. The typed z makes it Xz.
    QTest::newRow("editing commands keep the position, a typed character moves to the end")
        << "UBLXTRPDz" << QStringList{kB, "*", "*", "*", "*", "*", "*", "X", "Xz"}
        << QList<int>{1, 1, 1, 1, 1, 1, 1, 2, 2};
    // U shows B, Backspace takes its last letter and the typed z moves the index from 1 to 2,
    // which makes "select ename from emz" the draft in place of X. U shows B unedited, and D
    // returns to the new draft.
    QTest::newRow("edited entry becomes the draft")
        << "UBzUD" << QStringList{kB, kB.chopped(1), kB.chopped(1) + "z", kB, kB.chopped(1) + "z"}
        << QList<int>{1, 1, 2, 1, 2};
}

void TestEditorKeys::historyKeys()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, indexes);

    Window w(true);
    w.connected->run(kA);
    w.connected->run(kB);
    QCOMPARE(w->commandHistory(), (QStringList{kA, kB}));
    // Typed with keyClicks, because press would take this letter for the Delete key. It becomes
    // the draft that the rows start from, at index 2.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
    QCOMPARE(editorText(w->mmSQLText), QStringLiteral("X"));

    for (int k = 0; k < keys.size(); ++k) {
        press(keys[k]);
        // Names the key in the failure message, as one row checks many steps.
        const QString step = QStringLiteral("key %1 (%2)").arg(k).arg(keys[k]);
        if (texts[k] != QLatin1String("*"))
            QVERIFY2(editorText(w->mmSQLText) == texts[k], qPrintable(step + ": " + editorText(w->mmSQLText)));
        QVERIFY2(w->historyIndex() == indexes[k], qPrintable(step));
    }
    // Recalling and editing entries must not have written back into the history.
    QCOMPARE(w->commandHistory(), (QStringList{kA, kB}));
}

void TestEditorKeys::ctrlEnter_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selectPart");
    // An int column, so the flags are stored as int below and turned back into modifiers when the
    // key is pressed; QTest wants the streamed type to match the column's.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("after");       // editor text after press and release
    QTest::addColumn<QStringList>("history"); // CommandHistory after
    QTest::addColumn<QString>("box");         // text of the error box; empty: none

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const QString missing = QStringLiteral("ADOCommand1: Missing CommandText property.");
    const QString comments = QStringLiteral("-- first\r\n-- second");

    QTest::newRow("runs and empties the editor") << true << kB << false << ctrl << "" << QStringList{kB} << "";
    QTest::newRow("Ctrl+Shift+Enter runs too") << true << kB << false << ctrlShift << "" << QStringList{kB} << "";
    // Six characters are selected, yet the history must hold all of kB, not just "select".
    QTest::newRow("selection: the whole text runs") << true << kB << true << ctrl << "" << QStringList{kB} << "";
    // The history and the editor both end up with a single space, not with an empty string.
    QTest::newRow("empty editor runs a space and keeps it after the error")
        << true << "" << false << ctrl << " " << QStringList{" "} << missing;
    // The last line has text, so the key's release has no empty line to drop.
    QTest::newRow("error escaped: release keeps every line")
        << true << comments << false << ctrl << comments << QStringList{comments} << missing;
    QTest::newRow("not connected: nothing runs, the text stays")
        << false << kB << false << ctrl << kB << QStringList() << "";
    QTest::newRow("not connected, empty editor stays empty")
        << false << "" << false << ctrl << "" << QStringList() << "";
    // The text goes in with a trailing line break and comes out without it, although nothing ran.
    QTest::newRow("not connected: release drops only an empty last line")
        << false << "select 1\r\n"
        << false << ctrl << "select 1" << QStringList() << "";
}

void TestEditorKeys::ctrlEnter()
{
    QFETCH(bool, connected);
    QFETCH(QString, text);
    QFETCH(bool, selectPart);
    QFETCH(int, modifiers);
    QFETCH(QString, after);
    QFETCH(QStringList, history);
    QFETCH(QString, box);

    Window w(connected);
    QCOMPARE(w->btRunSQL->isEnabled(), connected);
    setEditorText(w->mmSQLText, text);
    if (selectPart)
        w->mmSQLText->setSelection(0, 0, 0, 6);

    // Set up before the key, so that a box opened by the press is already being watched for.
    ModalWatcher watcher(acceptBox);
    press(Qt::Key_Return, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(editorText(w->mmSQLText), after);
    QCOMPARE(w->commandHistory(), history);
    // After a run the position is one past the last entry; with nothing run, both are 0.
    QCOMPARE(w->historyIndex(), int(history.size()));
    // Counted apart from the text, so that a box with an empty text would be noticed too.
    QCOMPARE(watcher.answered(), box.isEmpty() ? 0 : 1);
    QCOMPARE(watcher.boxText, box);
}

void TestEditorKeys::dropFiles_data()
{
    QTest::addColumn<QStringList>("names"); // in the temporary folder
    QTest::addColumn<QString>("text");      // editor text after; "<kept>": unchanged
    QTest::addColumn<QString>("box");       // error box text, %1 the first path; empty: none

    const QString kept = QStringLiteral("<kept>");
    const QString cannotOpen = QStringLiteral("Cannot open file %1.");
    const auto nulAt = [](int offset) {
        // The offset is appended rather than filled in with arg, which would use up the %1 that
        // dropFiles needs for the path.
        return QStringLiteral("File %1 holds a NUL byte at offset ") + QString::number(offset)
               + QStringLiteral(" and was not loaded.");
    };
    // The file has bare LF breaks; the editor must show CRLF and keep the last one.
    QTest::newRow("one file ending with a line break") << QStringList{"plain.sql"} << "select 1\r\nfrom dual\r\n"
                                                       << "";
    QTest::newRow("several files: only the first") << QStringList{"second.sql", "plain.sql"} << "delete from t"
                                                   << "";
    QTest::newRow("folder first: nothing") << QStringList{"folder", "plain.sql"} << kept << "";
    QTest::newRow("missing file: nothing") << QStringList{"nope.sql"} << kept << "";
    QTest::newRow("unreadable file: error box, text kept") << QStringList{"socket"} << kept << cannotOpen;
    QTest::newRow("byte-order mark dropped") << QStringList{"bom.sql"} << "select 'ä' from dual"
                                             << "";
    // The bytes E4 A0 are followed by a quote, so they are no complete UTF-8 sequence and are read
    // as two Latin-1 characters. The CRLF stays one break and the lone LF after it becomes
    // another, hence the empty line before x.
    QTest::newRow("Latin-1 file read byte for byte")
        << QStringList{"latin1.sql"} << "select 'ä\u00A0' from dual\r\n\r\nx"
        << "";
    QTest::newRow("lone CR and LF breaks") << QStringList{"breaks.sql"} << "a\r\nb\r\nc"
                                           << "";
    // Empty text is a real result here: the typed text must be gone, unlike in the rows marked as
    // kept.
    QTest::newRow("empty file") << QStringList{"empty.sql"} << ""
                                << "";
    QTest::newRow("UTF-16 LE with its mark") << QStringList{"utf16le.sql"} << "select 'ä€' from dual\r\nx"
                                             << "";
    QTest::newRow("UTF-16 BE with its mark") << QStringList{"utf16be.sql"} << "select 'ä€' from dual\r\nx"
                                             << "";
    // The editor would cut the text at the NUL and show a statement ready to
    // run without its where clause.
    QTest::newRow("NUL byte: refused, text kept") << QStringList{"nul.sql"} << kept << nulAt(13);
    // The mark takes bytes 0 to 2 and the letter byte 3, so the NUL is at 4, not at 1 as it would
    // be in the text after the mark.
    QTest::newRow("NUL after a UTF-8 mark: offset in the file") << QStringList{"bomnul.sql"} << kept << nulAt(4);
    QTest::newRow("NUL in a Latin-1 file") << QStringList{"latin1nul.sql"} << kept << nulAt(2);
    // Offsets count bytes, not characters: the mark is at 0 and 1, the letter at 2 and 3, the NUL
    // character at 4 and 5. The zero high byte at 3 belongs to the letter and must not be
    // reported.
    QTest::newRow("NUL in UTF-16 LE") << QStringList{"utf16nul.sql"} << kept << nulAt(4);
}

void TestEditorKeys::dropFiles()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(QString, box);

    // Declared before the window, so the folder is removed only after the window is gone.
    QTemporaryDir dir;
    const QDir d(dir.path());
    // Every row gets all the files, whichever it drops; nope.sql is left out on purpose, as the
    // missing file.
    QVERIFY(writeFileBytes(d.filePath("plain.sql"), "select 1\nfrom dual\n"));
    QVERIFY(writeFileBytes(d.filePath("second.sql"), "delete from t"));
    QVERIFY(writeFileBytes(d.filePath("bom.sql"), "\xEF\xBB\xBFselect '\xC3\xA4' from dual"));
    QVERIFY(writeFileBytes(d.filePath("latin1.sql"), "select '\xE4\xA0' from dual\r\n\nx"));
    QVERIFY(writeFileBytes(d.filePath("breaks.sql"), "a\rb\nc"));
    QVERIFY(writeFileBytes(d.filePath("empty.sql"), ""));
    const QString utf16 = QStringLiteral("select 'ä€' from dual\nx");
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (const QChar c : utf16) {
        // Low byte first, then high: ä (U+00E4) gives E4 00 and € (U+20AC) gives AC 20. The
        // big-endian array takes the same bytes the other way round.
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QVERIFY(writeFileBytes(d.filePath("utf16le.sql"), le));
    QVERIFY(writeFileBytes(d.filePath("utf16be.sql"), be));
    // The length is given because a QByteArray made from the bare literal would end at the NUL: 13
    // bytes before it, the NUL and 14 after it make 28.
    QVERIFY(writeFileBytes(d.filePath("nul.sql"), QByteArray("delete from t\0 where id = 1;", 28)));
    // The literal is split because the letter a is a hex digit and would otherwise be read as part
    // of the escape before it.
    QVERIFY(writeFileBytes(d.filePath("bomnul.sql"), QByteArray("\xEF\xBB\xBF"
                                                                "a\0b",
                                                                6)));
    QVERIFY(writeFileBytes(d.filePath("latin1nul.sql"), QByteArray("\xE4"
                                                                   "a\0b",
                                                                   4)));
    QVERIFY(writeFileBytes(d.filePath("utf16nul.sql"), QByteArray("\xFF\xFE"
                                                                  "a\0\0\0b\0",
                                                                  8)));
    QVERIFY(d.mkdir("folder"));
    QVERIFY(makeSocket(d.filePath("socket")));

    Window w(true);
    w.connected->run(kA);
    // Gives the editor a text and an undo step that a refused drop must leave alone and a loaded
    // file must replace.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    const int index = w->historyIndex();
    // Without an undo step to begin with, the check after a load that none is available would
    // prove nothing.
    QVERIFY(w->mmSQLText->isUndoAvailable());

    QStringList paths;
    for (const QString &n : names)
        paths << d.filePath(n);
    ModalWatcher watcher(acceptBox);
    drop(w->mmSQLText, paths);

    QCOMPARE(watcher.answered(), box.isEmpty() ? 0 : 1);
    // The message names the first path, the only one the drop looks at.
    if (!box.isEmpty())
        QCOMPARE(watcher.boxText, box.arg(paths.first()));
    if (text == QLatin1String("<kept>")) {
        QCOMPARE(editorText(w->mmSQLText), QStringLiteral("typed"));
        QVERIFY(w->mmSQLText->isUndoAvailable());
    } else {
        QCOMPARE(editorText(w->mmSQLText), text);
        // A loaded file starts afresh: undo cannot bring back the earlier text, and the caret is
        // at the start.
        QVERIFY(!w->mmSQLText->isUndoAvailable());
        QCOMPARE(w->mmSQLText->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0L);
    }
    // A drop runs nothing and leaves the history alone.
    QCOMPARE(w->commandHistory(), QStringList{kA});
    QCOMPARE(w->historyIndex(), index);
}

QTEST_MAIN(TestEditorKeys)
#include "test_editor_keys.moc"
