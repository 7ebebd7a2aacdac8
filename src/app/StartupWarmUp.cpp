#include "app/StartupWarmUp.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <dlfcn.h>

StartupWarmUp::StartupWarmUp(std::function<void()> work)
{
    if (work)
        worker = std::thread(std::move(work));
}

StartupWarmUp::~StartupWarmUp()
{
    finish();
}

void StartupWarmUp::finish()
{
    if (worker.joinable())
        worker.join();
}

StartupWarmUp readFontConfig()
{
    // Qt's font database starts with FcInit() too, which then finds the
    // configuration loaded. fontconfig comes with Qt's GUI library; looked
    // up at run time, so that a Qt without it simply skips this.
    using FcInitFunction = int (*)();
    auto *fcInit = reinterpret_cast<FcInitFunction>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (!fcInit)
        return StartupWarmUp({});
    return StartupWarmUp([fcInit] { fcInit(); });
}

StartupWarmUp connectSessionBus()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        return StartupWarmUp({});
    // The connection is Qt's shared one, the same the bridge asks for.
    return StartupWarmUp([] { QDBusConnection::sessionBus(); });
}
