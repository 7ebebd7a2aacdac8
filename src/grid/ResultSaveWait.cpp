/*
 * Saves on the GUI thread in slices, writing one part of the text and then letting the event loop
 * run, so that painting goes on and a cancel is noticed between parts. The file is put in place
 * only after the last part and only if nothing cancelled the save.
 */
#include "grid/ResultSaveWait.h"

#include "grid/ResultFileSave.h"
#include "grid/ResultTextWriter.h"
#include "ui/InputBlock.h"
#include "ui/TemporaryStatus.h"

#include <QApplication>
#include <QLocale>
#include <chrono>
#include <optional>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A save shorter than this shows no progress, as a short run shows none.
constexpr auto kQuietWait = 300ms;
// How often the count is shown.
constexpr auto kCountInterval = 250ms;

QString progressText(std::int64_t written, std::int64_t total)
{
    const QLocale english(QLocale::English);
    return QStringLiteral("Saving... %1 of %2 rows (Esc cancels)")
        .arg(english.toString(qlonglong(written)), english.toString(qlonglong(total)));
}
}

bool saveWithProgress(QWidget *window, QLineEdit *status, const QString &fileName, ResultTextWriter &writer)
{
    bool saved = false;
    bool closeRequested = false;
    {
        // Declared first so that it is destroyed last: on a cancel or an exception the input block
        // ends before the temporary file is removed.
        ResultFileSave save(fileName, writer);
        InputBlock block(window, [] {});
        std::optional<TemporaryStatus> progress;
        const Clock::time_point start = Clock::now();
        Clock::time_point lastCount;
        bool more = true;
        while (more && !block.cancelled()) {
            more = save.writeSome();
            const Clock::time_point now = Clock::now();
            // The time is looked at only between parts, so both intervals are minimums.
            if (now - start >= kQuietWait && now - lastCount >= kCountInterval) {
                if (!progress)
                    progress.emplace(status);
                progress->show(progressText(writer.rowsWritten(), writer.rowCount()));
                lastCount = now;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
        }
        // Events ran after the last part as well, so a cancel that arrived then still counts,
        // although the whole text is already written.
        if (!block.cancelled()) {
            save.finish();
            saved = true;
        }
        // Taken while the block still exists, for use after the scope has ended it and the file is
        // settled.
        closeRequested = block.closeRequested();
    }
    if (closeRequested)
        InputBlock::closeLater(window);
    return saved;
}
