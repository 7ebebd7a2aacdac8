#pragma once

#include <thread>

// Start-up work that the window needs soon, run on a second thread while
// the main thread is busy with something else, so that the window appears
// sooner on a machine with more than one core. Each object waits for its
// thread when it is finished with or destroyed; nothing it does is seen.

// Reads the font configuration (fontconfig parses its XML files and maps
// its caches) while QApplication connects to the display and loads the
// platform plugin. Create it before QApplication and call finish() after,
// before any font is used.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    void finish();

private:
    std::thread worker;
};

// Connects to the session bus while the main window is being built. The
// first widget that reports a change to accessibility tools makes Qt's
// AT-SPI bridge open that connection and wait for it; without a session
// bus, that means trying to start one (dbus-launch). The bridge then finds
// the connection made or being made. Create it right after QApplication,
// and let it go after the event loop; it does nothing on platforms without
// that bridge.
class SessionBusWarmUp
{
public:
    SessionBusWarmUp();
    ~SessionBusWarmUp();
    void finish();

private:
    std::thread worker;
};
