#include "app/StartupWarmUp.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <dlfcn.h>

namespace {
void join(std::thread &worker)
{
    if (worker.joinable())
        worker.join();
}
}

FontConfigWarmUp::FontConfigWarmUp()
{
    // Qt's font database starts with FcInit() too, which then finds the
    // configuration loaded. fontconfig comes with Qt's GUI library; looked
    // up at run time, so that a Qt without it simply skips this.
    using FcInitFunction = int (*)();
    auto *fcInit = reinterpret_cast<FcInitFunction>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (fcInit)
        worker = std::thread([fcInit] { fcInit(); });
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    finish();
}

void FontConfigWarmUp::finish()
{
    join(worker);
}

SessionBusWarmUp::SessionBusWarmUp()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        return;
    // The connection is Qt's shared one, the same the bridge asks for.
    worker = std::thread([] { QDBusConnection::sessionBus(); });
}

SessionBusWarmUp::~SessionBusWarmUp()
{
    finish();
}

void SessionBusWarmUp::finish()
{
    join(worker);
}
