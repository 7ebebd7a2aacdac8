#include "execution/StatementWait.h"

#include "dataaccess/Connection.h"
#include "dataaccess/DetachedWork.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A run shorter than this shows nothing new: no paint, no count.
constexpr auto kQuietWait = 300ms;
// The longest a paint or a key waits while the loop sleeps.
constexpr auto kPollInterval = 15ms;
// How often the status is brought up to date.
constexpr auto kStatusInterval = 250ms;
// The status while a cancel goes unanswered.
const QString kUnansweredCancel =
    QStringLiteral("The server does not answer the cancel; press Esc again to drop the connection");

// The run's work on a thread of its own. Nobody joins it: an abandoned run
// ends on its own, and what it owns goes with it.
class Worker
{
public:
    explicit Worker(std::function<void()> work) : state(std::make_shared<State>())
    {
        startDetached([state = state, work = std::move(work)]() mutable {
            work();
            work = nullptr; // its session and result go before the end is told
            std::lock_guard lock(state->mutex);
            state->done = true;
            state->ended.notify_all();
        });
    }

    // True once the work has ended; waits at most `timeout` for it.
    bool waitFor(Clock::duration timeout)
    {
        std::unique_lock lock(state->mutex);
        return state->ended.wait_for(lock, timeout, [this] { return state->done; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    std::shared_ptr<State> state;
};

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

// Blocks input while installed; Esc in the main window and a close request
// of it become cancel requests.
class InputBlock : public QObject
{
public:
    InputBlock(QWidget *window, Connection *connection) : window(window), connection(connection)
    {
        qApp->installEventFilter(this);
    }
    ~InputBlock() override { qApp->removeEventFilter(this); }

    bool closeRequested = false;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore(); // a closed window would skip its close handler
            if (inMainWindow(object)) {
                closeRequested = true;
                connection->cancel();
            }
            return true;
        }
        if (!isUserInput(event->type()))
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
            && inMainWindow(object))
            connection->cancel();
        // A taken override keeps the key from becoming a shortcut.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return true;
    }

private:
    // The window system's events reach the window's QWindow first, then
    // its widgets.
    bool inMainWindow(QObject *object) const
    {
        if (object->isWidgetType())
            return static_cast<QWidget *>(object)->window() == window;
        return object == window->windowHandle();
    }

    QWidget *window;
    Connection *connection;
};

// The run's status in the status field; the text from before the run comes
// back when the wait ends, for the run to replace it as it always has.
class RunStatus
{
public:
    explicit RunStatus(QLineEdit *status) : status(status), before(status->text()) {}
    ~RunStatus()
    {
        status->setText(before);
        status->setCursorPosition(0);
    }

    void show(const QString &text)
    {
        if (text == status->text())
            return;
        status->setText(text);
        status->setCursorPosition(0);
    }

private:
    QLineEdit *status;
    QString before;
};

// What the status field says while the run waits.
QString runStatus(RunCancel::Kind kind, const Connection &connection)
{
    if (kind == RunCancel::Kind::Opening)
        return QStringLiteral("Connecting... (Esc cancels)");
    if (connection.cancelUnanswered())
        return kUnansweredCancel;
    const std::int64_t rows = connection.fetchedRows();
    if (rows == 0)
        return QStringLiteral("Running... (Esc cancels)");
    return QStringLiteral("Fetching... %1 %2 (Esc cancels)")
        .arg(QLocale(QLocale::English).toString(qlonglong(rows)),
             rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
}
} // namespace

void runInBackground(QWidget *window, Connection *connection, QLineEdit *status, RunCancel::Kind kind,
                     const std::function<void()> &work)
{
    bool closeRequested = false;
    {
        Worker worker(work);
        if (worker.waitFor(kQuietWait))
            return;

        // Views lay themselves out on a zero timer, which would wait for the
        // end of the run and leave the grid painted as it was before it.
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
            view->doItemsLayout();
        InputBlock block(window, connection);
        RunStatus shown(status);
        Clock::time_point lastShown;
        do {
            if (Clock::now() - lastShown >= kStatusInterval) {
                shown.show(runStatus(kind, *connection));
                lastShown = Clock::now();
            }
            // Timers wait, as they did while the GUI thread itself ran the
            // statement: a script tick or the start-up timer must not start
            // another command in the middle of this one.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
            connection->keepCancelling();
        } while (!connection->runAbandoned() && !worker.waitFor(kPollInterval));
        closeRequested = block.closeRequested;
    }
    // After the handler that started the run has ended, as a close that
    // waited for a busy window would come.
    if (closeRequested)
        QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
}
