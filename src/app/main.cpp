#include "app/CoreDumps.h"
#include "app/Startup.h"
#include "app/frmMainU.h"

#include <QApplication>

int main(int argc, char *argv[])
{
#ifdef NDEBUG
    // Release builds only: a debug build's crash is meant to be examined.
    disableCoreDumps();
#endif
    QApplication app(argc, argv);
    setApplicationIdentity();
    return runProgram([] { return std::make_unique<TfrmMain>(); });
}
