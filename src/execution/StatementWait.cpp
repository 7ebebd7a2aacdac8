#include "execution/StatementWait.h"

#include "dataaccess/Connection.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A run shorter than this shows nothing new: no paint, no count.
constexpr auto kQuietWait = 300ms;
// The longest a paint or a key waits while the loop sleeps.
constexpr auto kPollInterval = 15ms;
// How often the row count is shown.
constexpr auto kCountInterval = 250ms;
// A cancel that fell between two driver calls is lost; repeat it this often.
constexpr auto kCancelRepeat = 500ms;

// The statement on its own thread; the destructor joins it.
class Worker
{
public:
    explicit Worker(const std::function<void()> &work)
        : thread([this, &work] {
              work();
              std::lock_guard lock(mutex);
              done = true;
              ended.notify_all();
          })
    {
    }
    ~Worker() { thread.join(); }

    // True once the work has ended; waits at most `timeout` for it.
    bool waitFor(Clock::duration timeout)
    {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, timeout, [this] { return done; });
    }

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread; // last: starts once the members above exist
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

    // Sends the cancel again when an earlier one may have been lost.
    void repeatCancel()
    {
        if (cancelled && Clock::now() - lastCancel >= kCancelRepeat)
            cancel();
    }
    bool closeRequested = false;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore(); // a closed window would skip its close handler
            if (inMainWindow(object)) {
                closeRequested = true;
                cancel();
            }
            return true;
        }
        if (!isUserInput(event->type()))
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
            && inMainWindow(object))
            cancel();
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

    void cancel()
    {
        cancelled = true;
        lastCancel = Clock::now();
        connection->cancel();
    }

    QWidget *window;
    Connection *connection;
    bool cancelled = false;
    Clock::time_point lastCancel;
};

// The running count in the status field; the text from before the run comes
// back when the wait ends, for the run to replace it as it always has.
class RowCountStatus
{
public:
    explicit RowCountStatus(QLineEdit *status) : status(status), before(status->text()) {}
    ~RowCountStatus()
    {
        status->setText(before);
        status->setCursorPosition(0);
    }

    void show(std::int64_t rows)
    {
        const QString text = rows == 0 ? QStringLiteral("Running... (Esc cancels)")
                                       : QStringLiteral("Fetching... %1 %2 (Esc cancels)")
                                             .arg(QLocale(QLocale::English).toString(qlonglong(rows)),
                                                  rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
        if (text == status->text())
            return;
        status->setText(text);
        status->setCursorPosition(0);
    }

private:
    QLineEdit *status;
    QString before;
};
} // namespace

void runStatementInBackground(QWidget *window, Connection *connection, QLineEdit *status,
                              const std::function<void()> &statement)
{
    bool closeRequested = false;
    {
        Worker worker(statement);
        if (worker.waitFor(kQuietWait))
            return;

        // Views lay themselves out on a zero timer, which would wait for the
        // end of the run and leave the grid painted as it was before it.
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
            view->doItemsLayout();
        InputBlock block(window, connection);
        RowCountStatus count(status);
        Clock::time_point lastCount;
        do {
            if (Clock::now() - lastCount >= kCountInterval) {
                count.show(connection->fetchedRows());
                lastCount = Clock::now();
            }
            // Timers wait, as they did while the GUI thread itself ran the
            // statement: a script tick or the start-up timer must not start
            // another command in the middle of this one.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
            block.repeatCancel();
        } while (!worker.waitFor(kPollInterval));
        closeRequested = block.closeRequested;
    }
    // After the handler that started the run has ended, as a close that
    // waited for a busy window would come.
    if (closeRequested)
        QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
}
