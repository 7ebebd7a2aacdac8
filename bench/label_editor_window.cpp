// Another program for bench_startup's --program: a window of the same size
// that links the editor library as zembrio does and shows one label and an
// empty editor, no more. What it costs against bare_window is what any
// window with text and this editor pays before it appears: the editor's
// libraries loaded, the fonts read, and the session-bus connection that
// Qt's accessibility bridge makes on the first text set.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(810, 540);
    auto *area = new QWidget;
    auto *layout = new QVBoxLayout(area);
    layout->addWidget(new QLabel(QStringLiteral("Connect")));
    layout->addWidget(new QsciScintilla);
    window.setCentralWidget(area);
    window.show();
    return QApplication::exec();
}
