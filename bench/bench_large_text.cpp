// Large texts through the main window, on the embedded SQLite: how long the
// window stays frozen and how much memory each step takes.
//
// Steps, each driven by the events a user's action sends:
//   (1) paste a 10 MB one-line statement (Ctrl+V);
//   (2) Ctrl+Enter on it (the statement returns one small row);
//   (3) Ctrl+Up back to that 10 MB history entry;
//   (4) drop a 10 MB SQL file, then a 50 MB one of 800,000 lines;
//   (5) the same 10 MB statement run five more times (set, Ctrl+Enter): the
//       resident size before and after.
// Frozen: the longest stretch in which the event loop did not turn, from the
// step's start until its result stands in the window and has been painted.
// References, in the same run: the 10 MB statement and the 50 MB file set
// into a plain QScintilla editor (no wrapping, no lexer) until painted, and
// one copy of each text.
// Target: at most about 1 s frozen per step; memory a few times the text.

#include "WindowBench.h"
#include "app/frmMainU.h"
#include "dataaccess/Connection.h"
#include "editor/EditorText.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <Qsci/qsciscintilla.h>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {
constexpr qsizetype StatementBytes = 10'000'000;
constexpr qsizetype FileBytes = 50'000'000;
constexpr int RepeatRuns = 5;
const QString RowReturned = QStringLiteral("Command was carried out. RecordSet was returned.");

// A one-line query of `bytes` characters: a long IN list.
QString longStatement(qsizetype bytes)
{
    QString s = QStringLiteral("select count(*) as n from t where x in (0");
    s.reserve(bytes + 32);
    for (int i = 1; s.size() < bytes - 1; ++i)
        s += QStringLiteral(", ") + QString::number(i);
    s += u')';
    return s;
}

// A script file of `bytes` bytes, one insert a line.
QByteArray scriptFile(qsizetype bytes)
{
    QByteArray s;
    s.reserve(bytes + 128);
    for (int i = 0; s.size() < bytes; ++i)
        s += "insert into t (id, name, note) values (" + QByteArray::number(i) + ", 'name " + QByteArray::number(i)
             + "', 'a note');\n";
    return s;
}

// Kilobytes of a /proc/self/status field, -1 when missing.
long statusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

double mb(long kb)
{
    return double(kb) / 1024.0;
}

// Resets the peak so VmHWM shows only what comes after.
void resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// The longest time between two turns of the event loop (its dispatcher
// waking or about to wait), nested loops included.
class FreezeWatch
{
public:
    FreezeWatch()
    {
        auto *d = QAbstractEventDispatcher::instance();
        QObject::connect(d, &QAbstractEventDispatcher::awake, d, [this] { turn(); });
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, d, [this] { turn(); });
    }
    void start()
    {
        longest = 0;
        clock.start();
        last = 0;
    }
    double longestSeconds() const { return std::max(longest, clock.nsecsElapsed() - last) / 1e9; }

private:
    void turn()
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
};

struct Step {
    double seconds = 0; // from the start to the result painted
    double frozen = 0;  // the longest stretch without the event loop turning
};

// Posts the user's action, runs the event loop until `done`, then until a
// paint of `painted` has happened after it.
Step measure(FreezeWatch &watch, QWidget *painted, const std::function<void()> &act, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    watch.start();
    clock.start();
    act();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    painted->repaint();
    QCoreApplication::processEvents();
    Step s;
    s.seconds = clock.nsecsElapsed() / 1e9;
    s.frozen = watch.longestSeconds();
    return s;
}

void postKey(QWidget *to, int key, Qt::KeyboardModifiers mods, const QString &text = QString())
{
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, mods, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
}

void postDrop(QsciScintilla *editor, const QString &path)
{
    auto *data = new QMimeData; // lives as long as the window, as a real drag's would
    data->setUrls({QUrl::fromLocalFile(path)});
    const QPointF at(20, 10);
    QCoreApplication::postEvent(
        editor->viewport(), new QDragEnterEvent(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(editor->viewport(),
                                new QDropEvent(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier));
}

qsizetype editorByteCount(QsciScintilla *e)
{
    return qsizetype(e->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
}

void print(const char *name, const Step &s, double reference, long rssKb)
{
    std::printf("%-34s %7.3f s, frozen %7.3f s (%5.1f x reference), resident %7.1f MB\n", name, s.seconds, s.frozen,
                s.frozen / reference, mb(rssKb));
}

// A plain editor given the text until painted: the reference for showing it.
double plainEditor(const QString &text)
{
    QsciScintilla plain;
    plain.resize(800, 400);
    plain.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    plain.setText(text);
    plain.repaint();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

double copyOnce(const QString &text)
{
    QElapsedTimer clock;
    clock.start();
    QString copy = text;
    copy.detach();
    const double s = clock.nsecsElapsed() / 1e9;
    return copy.size() == text.size() ? s : -1;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString statement = longStatement(StatementBytes);
    // Writes a script file of `bytes` bytes; its text, empty when it cannot.
    auto writeScript = [&](const QString &name, qsizetype bytes) {
        QFile f(QDir(dir.path()).filePath(name));
        const QByteArray data = scriptFile(bytes);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return QString();
        return QString::fromUtf8(data);
    };
    const QString filePath = QDir(dir.path()).filePath(QStringLiteral("big.sql"));
    const QString smallFilePath = QDir(dir.path()).filePath(QStringLiteral("small.sql"));
    const QString fileText = writeScript(QStringLiteral("big.sql"), FileBytes);
    const QString smallFileText = writeScript(QStringLiteral("small.sql"), StatementBytes);
    if (fileText.isEmpty() || smallFileText.isEmpty()) {
        std::fprintf(stderr, "cannot write the script files in %s\n", qPrintable(dir.path()));
        return 1;
    }

    const double plainStatement = plainEditor(statement);
    const double plainSmallFile = plainEditor(smallFileText);
    const double plainFile = plainEditor(fileText);
    const double copyStatement = copyOnce(statement);
    const double copyFile = copyOnce(fileText);

    TfrmMain w;
    w.StartUpTimer->stop();
    w.resize(1000, 700);
    w.show();
    connectWindow(w, QStringLiteral("sqlite:") + QDir(dir.path()).filePath(QStringLiteral("t.db")));
    setEditorText(w.mmSQLText, QStringLiteral("create table t (x integer)"));
    w.btRunSQLClick();
    QCoreApplication::processEvents();
    w.mmSQLText->setFocus();

    FreezeWatch watch;
    QsciScintilla *editor = w.mmSQLText;
    const qsizetype statementBytes = statement.toUtf8().size();
    std::printf("statement: one line of %.1f MB; file: %.1f MB in %lld lines\n", statementBytes / 1e6,
                fileText.size() / 1e6, static_cast<long long>(fileText.count(u'\n')));
    std::printf("reference: plain QScintilla editor until painted: %.3f s (statement), %.3f s (file)\n", plainStatement,
                plainFile);
    std::printf("reference: one copy of the text: %.4f s (statement), %.4f s (file)\n", copyStatement, copyFile);
    std::printf("start: resident %.1f MB\n", mb(statusKb("VmRSS:")));

    // (1) Paste.
    clearEditor(editor);
    QGuiApplication::clipboard()->setText(statement);
    resetPeak();
    const Step paste = measure(
        watch, &w, [&] { postKey(editor, Qt::Key_V, Qt::ControlModifier); },
        [&] { return editorByteCount(editor) == statementBytes; });
    print("(1) paste 10 MB (Ctrl+V)", paste, plainStatement, statusKb("VmRSS:"));
    std::printf("    peak %.1f MB\n", mb(statusKb("VmHWM:")));
    QGuiApplication::clipboard()->clear();

    // (2) Ctrl+Enter.
    resetPeak();
    const Step run = measure(
        watch, &w, [&] { postKey(editor, Qt::Key_Return, Qt::ControlModifier); },
        [&] { return editorByteCount(editor) == 0 && w.StatusBar->text() == RowReturned; });
    print("(2) Ctrl+Enter on it", run, plainStatement, statusKb("VmRSS:"));
    std::printf("    peak %.1f MB\n", mb(statusKb("VmHWM:")));

    // (3) Ctrl+Up to it.
    resetPeak();
    const Step up = measure(
        watch, &w, [&] { postKey(editor, Qt::Key_Up, Qt::ControlModifier); },
        [&] { return editorByteCount(editor) == statementBytes; });
    print("(3) Ctrl+Up to the 10 MB entry", up, plainStatement, statusKb("VmRSS:"));
    std::printf("    peak %.1f MB\n", mb(statusKb("VmHWM:")));

    // (4) Drop, 10 MB and then 50 MB; every LF becomes CR LF in the editor.
    resetPeak();
    const qsizetype smallFileBytes = smallFileText.size() + smallFileText.count(u'\n');
    const Step smallDrop = measure(
        watch, &w, [&] { postDrop(editor, smallFilePath); }, [&] { return editorByteCount(editor) == smallFileBytes; });
    print("(4) drop a 10 MB file", smallDrop, plainSmallFile, statusKb("VmRSS:"));
    std::printf("    peak %.1f MB\n", mb(statusKb("VmHWM:")));
    resetPeak();
    const qsizetype fileBytes = fileText.size() + fileText.count(u'\n');
    const Step drop = measure(
        watch, &w, [&] { postDrop(editor, filePath); }, [&] { return editorByteCount(editor) == fileBytes; });
    print("    drop a 50 MB file", drop, plainFile, statusKb("VmRSS:"));
    std::printf("    peak %.1f MB\n", mb(statusKb("VmHWM:")));
    clearEditor(editor);
    QCoreApplication::processEvents();

    // (5) Five more runs of the same statement.
    const long before = statusKb("VmRSS:");
    Step worst;
    for (int i = 0; i < RepeatRuns; ++i) {
        setEditorText(editor, statement);
        const Step again = measure(
            watch, &w, [&] { postKey(editor, Qt::Key_Return, Qt::ControlModifier); },
            [&] { return editorByteCount(editor) == 0 && w.StatusBar->text() == RowReturned; });
        worst.seconds = std::max(worst.seconds, again.seconds);
        worst.frozen = std::max(worst.frozen, again.frozen);
    }
    const long after = statusKb("VmRSS:");
    print("(5) five more runs, the slowest", worst, plainStatement, after);
    std::printf("    resident %.1f MB -> %.1f MB: %.1f MB a run = %.2f x the statement's %.1f MB\n", mb(before),
                mb(after), mb(after - before) / RepeatRuns, (after - before) * 1024.0 / RepeatRuns / statementBytes,
                statementBytes / 1e6);
    w.close();
    return 0;
}
