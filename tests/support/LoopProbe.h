#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// How long the GUI thread went without handling events: another thread
// posts an event every few milliseconds and the longest wait from post to
// delivery is kept. A window that cannot handle an event cannot repaint
// either, so this is the longest the window stood frozen.
class LoopProbe : public QObject
{
public:
    LoopProbe()
        : ticker([this] {
              while (!stopping.load()) {
                  if (!pending.exchange(true)) {
                      postedAt.store(now());
                      QCoreApplication::postEvent(this, new QEvent(kind));
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {}
    ~LoopProbe() override
    {
        stopping = true;
        ticker.join();
        QCoreApplication::removePostedEvents(this);
    }

    // The longest wait so far, the one still going on included, in
    // milliseconds; restart() begins anew.
    qint64 longestMs() const
    {
        const qint64 current = pending.load() ? now() - postedAt.load() : 0;
        return std::max(longest.load(), current) / 1000000;
    }
    void restart() { longest = 0; }

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() != kind)
            return;
        const qint64 waited = now() - postedAt.load();
        if (waited > longest.load())
            longest = waited;
        pending = false;
    }

private:
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static inline const QEvent::Type kind = QEvent::Type(QEvent::registerEventType());
    std::atomic<bool> stopping{false};
    std::atomic<bool> pending{false};
    std::atomic<qint64> postedAt{0};
    std::atomic<qint64> longest{0};
    std::thread ticker; // last: starts once the members above exist
};
