#include "app/Startup.h"

#include "app/ApplicationTitle.h"
#include "app/ExceptionDisplay.h"
#include "app/frmMainU.h"

#include <QApplication>

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zembrio"));
    QCoreApplication::setApplicationName(QStringLiteral("Zembrio"));
}

int runProgram(const std::function<std::unique_ptr<TfrmMain>()> &createMainWindow)
{
    setApplicationTitle(QStringLiteral("Zembrio"));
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
