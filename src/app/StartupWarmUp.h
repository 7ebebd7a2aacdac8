#pragma once

#include <functional>
#include <thread>

// Start-up work that the window needs soon, run on a second thread while
// the main thread is busy with something else, so that the window appears
// sooner on a machine with more than one core. finish() or the destructor
// waits for the thread; nothing the work does is seen.
class StartupWarmUp
{
public:
    // No work, no thread.
    explicit StartupWarmUp(std::function<void()> work);
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;
    void finish();

private:
    std::thread worker;
};

// Reads the font configuration (fontconfig parses its XML files and maps
// its caches) while QApplication connects to the display and loads the
// platform plugin. Start it before QApplication and finish it after, before
// any font is used.
StartupWarmUp readFontConfig();

// Connects to the session bus while the main window is being built. The
// first widget that reports a change to accessibility tools makes Qt's
// AT-SPI bridge open that connection and wait for it; without a session
// bus, that means trying to start one (dbus-launch). The bridge then finds
// the connection made or being made. Start it right after QApplication and
// let it go after the event loop; it does nothing on platforms without that
// bridge.
StartupWarmUp connectSessionBus();
