#include "execution/StatementWait.h"

#include "dataaccess/Connection.h"
#include "dataaccess/store/ResultMemoryBudget.h"
#include "ui/InputBlock.h"
#include "ui/TemporaryStatus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A run shorter than this shows nothing new: no paint, no count.
constexpr auto kQuietWait = 300ms;
// The longest a paint or a key waits while the loop sleeps.
constexpr auto kPollInterval = 15ms;
// How often a quiet wait looks for rows to show.
constexpr auto kArrivalPoll = 2ms;
// How often the status is brought up to date.
constexpr auto kStatusInterval = 250ms;
// The status while a cancel goes unanswered.
const QString kUnansweredCancel
    = QStringLiteral("The server does not answer the cancel; press Esc again to drop the connection");

// What the status field says while the run waits.
QString runStatus(RunCancel::Kind kind, const Connection &connection, std::int64_t rows, std::uint64_t onDisk)
{
    if (kind == RunCancel::Kind::Opening)
        return QStringLiteral("Connecting... (Esc cancels)");
    if (connection.cancelUnanswered())
        return kUnansweredCancel;
    if (rows == 0)
        return QStringLiteral("Running... (Esc cancels)");
    // Once the result has outgrown its memory, the user sees where it goes.
    const QString disk = onDisk ? QStringLiteral(", %1 on disk").arg(resultstore::byteSizeText(onDisk)) : QString();
    return QStringLiteral("Fetching... %1 %2%3 (Esc cancels)")
        .arg(QLocale(QLocale::English).toString(qlonglong(rows)),
             rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"), disk);
}
} // namespace

void runInBackground(QWidget *window, Connection *connection, QLineEdit *status, RunCancel::Kind kind,
                     QAbstractScrollArea *arrivals)
{
    const auto waitFor
        = [connection](std::chrono::milliseconds timeout) { return connection->awaitRun(int(timeout.count())); };
    // What the run has fetched, as the connection tells it.
    std::int64_t rows = 0;
    std::uint64_t onDisk = 0;
    const QMetaObject::Connection told
        = QObject::connect(connection, &Connection::progressed, [&rows, &onDisk](qint64 r, quint64 d) {
              rows = r;
              onDisk = d;
          });
    const auto untold = qScopeGuard([&told] { QObject::disconnect(told); });
    bool closeRequested = false;
    {
        // Quiet unless rows come to be shown: they are shown at once.
        const auto quietEnd = Clock::now() + kQuietWait;
        for (;;) {
            if (waitFor(kArrivalPoll))
                return;
            connection->showArrivingRows();
            if (connection->rowsShown() || Clock::now() >= quietEnd)
                break;
        }

        // Views lay themselves out on a zero timer, which would wait for the
        // end of the run and leave the grid painted as it was before it.
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
            view->doItemsLayout();
        InputBlock block(
            window, [connection] { connection->cancel(); }, arrivals);
        TemporaryStatus shown(status);
        Clock::time_point lastShown;
        bool rowsShown = false;
        do {
            // The first rows are shown at once: a fetch shorter than the
            // interval still says that it fetches, and Esc then cancels it.
            const bool rowsBegin = !rowsShown && rows > 0;
            if (rowsBegin || Clock::now() - lastShown >= kStatusInterval) {
                shown.show(runStatus(kind, *connection, rows, onDisk));
                lastShown = Clock::now();
                rowsShown = rowsShown || rowsBegin;
            }
            // Timers wait, as they did while the GUI thread itself ran the
            // statement: a script tick or the start-up timer must not start
            // another command in the middle of this one.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
            connection->keepCancelling();
            connection->showArrivingRows();
        } while (!connection->runAbandoned() && !waitFor(kPollInterval));
        closeRequested = block.closeRequested();
    }
    // After the handler that started the run has ended, as a close that
    // waited for a busy window would come.
    if (closeRequested)
        InputBlock::closeLater(window);
}
