// The program as the journal tests drive it in a process of its own, to be
// killed at any moment. It connects its window to the data source it is
// given and then works by itself, writing each step to a trace file first.
//
//   journal_child type  <sqlite file> <trace> <seed> <round>
//       Types comment lines, pastes large blocks, deletes, pauses and runs
//       numbered inserts (some slow) with Ctrl+Enter, forever. Trace lines:
//         <ms> START <sha1>   the editor's text once the window stands
//         <ms> T <sha1>       the editor's text after a key or a paste
//         <ms> R <k> <sha1>   Ctrl+Enter about to run insert number k
//       (<ms>: CLOCK_MONOTONIC, <sha1>: of the editor's text)
//   journal_child crash <dsn> <trace>
//       Types a command and runs it through the data source, whose driver
//       crashes in its host process; "R <sha1>" is traced first. The window
//       survives that: "SURVIVED <sha1>" (of the status text) is traced,
//       and then the process kills itself, as a window that ends
//       unexpectedly would end.
#include "editor/EditorText.h"
#include "support/RunWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QLineEdit>
#include <QtTest>
#include <csignal>
#include <Qsci/qsciscintilla.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {
int traceFd = -1;

qint64 monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QByteArray sha1(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
}

// One write per line, so a kill leaves at most an unfinished last line.
void trace(const QByteArray &what)
{
    const QByteArray line = QByteArray::number(monotonicMs()) + ' ' + what + '\n';
    if (::write(traceFd, line.constData(), size_t(line.size())) != line.size())
        qFatal("trace write failed");
}

void traceText(const char *kind, QsciScintilla *editor)
{
    trace(QByteArray(kind) + ' ' + sha1(editorText(editor)));
}

// Typed key by key, each text traced: the journal may take the text after
// any key, not only after a whole step.
void typeTraced(QsciScintilla *editor, const QString &text)
{
    for (const QChar c : text) {
        QTest::keyClicks(editor, QString(c));
        traceText("T", editor);
    }
}

void keyTraced(QsciScintilla *editor, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(editor, key, modifiers);
    traceText("T", editor);
}

QString word(QRandomGenerator &random, int length)
{
    QString w;
    for (int i = 0; i < length; ++i)
        w += QChar(u'a' + random.bounded(26));
    return w;
}

[[noreturn]] void typeForever(QsciScintilla *editor, quint32 seed, int round)
{
    QRandomGenerator random(seed);
    bool lineOpen = false; // whether the caret stands on a comment line
    auto newLine = [&] {
        if (!editorText(editor).isEmpty())
            keyTraced(editor, Qt::Key_Return);
        typeTraced(editor, QStringLiteral("-- "));
        lineOpen = true;
    };
    for (int k = round * 1000 + 1;;) {
        const int action = int(random.bounded(100));
        if (action < 40) {
            if (!lineOpen || random.bounded(5) == 0)
                newLine();
            typeTraced(editor, word(random, 1 + int(random.bounded(8))) + QLatin1Char(' '));
        } else if (action < 50) {
            // A large block, so that journal writes take a while.
            QString block;
            const int lines = 500 + int(random.bounded(4000));
            for (int i = 0; i < lines; ++i)
                block += QStringLiteral("\n-- ") + word(random, 60);
            QApplication::clipboard()->setText(block);
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            lineOpen = true;
            traceText("T", editor);
        } else if (action < 55) {
            // Never into the "-- " of a line: every text stays runnable.
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
            const QStringList lines = editorLines(editor);
            const int erasable = lines.isEmpty() ? 0 : int(lines.last().size()) - 3;
            for (int i = qMin(erasable, 1 + int(random.bounded(4))); i > 0; --i)
                keyTraced(editor, Qt::Key_Backspace);
        } else if (action < 70) {
            QTest::qWait(int(random.bounded(400)));
            continue;
        } else {
            // A numbered insert, every other one slow enough to be killed in.
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
            if (!editorText(editor).isEmpty())
                keyTraced(editor, Qt::Key_Return);
            const QString slow = QStringLiteral(" from (with recursive c(x) as (select 1 union all select x + 1 "
                                                "from c where x < 1000000) select count(*) from c)");
            typeTraced(editor, QStringLiteral("insert into t(k) select %1%2").arg(k).arg(k % 2 ? QString() : slow));
            traceText((QByteArray("R ") + QByteArray::number(k)).constData(), editor);
            QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
            lineOpen = false;
            ++k;
            traceText("T", editor);
        }
        QCoreApplication::processEvents();
    }
}
} // namespace

int main(int argc, char **argv)
{
    // A crash here is expected and needs no core file.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        qFatal("usage: journal_child type|crash ...");
    traceFd = ::open(QFile::encodeName(args[3]).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (traceFd < 0)
        qFatal("cannot open the trace");

    RunWindow w(RunWindow::Login{QStringLiteral("scott"), QStringLiteral("child-Pw-7q!"), args[2]});
    QsciScintilla *editor = w->mmSQLText;
    editor->setFocus();
    traceText("START", editor);
    // A text of our own from here on: the welcome text is no SQL.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    traceText("T", editor);

    if (args[1] == QLatin1String("crash")) {
        QTest::keyClicks(editor, QStringLiteral("select 'the last words'"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("from dual"));
        trace("R " + sha1(editorText(editor)));
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        trace("SURVIVED " + sha1(w->StatusBar->text()));
        std::raise(SIGKILL);
    }
    if (args.size() < 6)
        qFatal("usage: journal_child type <sqlite file> <trace> <seed> <round>");
    typeForever(editor, args[4].toUInt(), args[5].toInt());
}
