#include "app/Startup.h"

#include "ui/ApplicationTitle.h"
#include "ui/ExceptionDisplay.h"
#include "app/frmMainU.h"
#include "ui/ProgramIcon.h"

#include <QApplication>

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zembrio"));
    QCoreApplication::setApplicationName(QStringLiteral("Zembrio"));
}

int runProgram(const std::function<std::unique_ptr<TfrmMain>()> &createMainWindow)
{
    setApplicationTitle(QStringLiteral("Zembrio"));
    // Every window and dialog without an icon of its own shows this one; the
    // desktop matches the windows to the menu entry zembrio.desktop.
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("zembrio"));
    std::unique_ptr<TfrmMain> mainWindow;
    bool built = false;
    guarded([&] {
        mainWindow = createMainWindow();
        built = true;
    });
    if (!built)
        return 0;
    mainWindow->show();
    QApplication::exec();
    return 0;
}
