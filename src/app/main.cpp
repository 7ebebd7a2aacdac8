#include "app/Startup.h"
#include "app/frmMainU.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();
    return runProgram([] { return std::make_unique<TfrmMain>(); });
}
