// The reference for bench_startup: the least a Qt 6 Widgets program does to
// put a window on the screen, one QMainWindow of the size of ours.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(810, 540);
    window.show();
    return QApplication::exec();
}
