// The empty nine-tab window as a program of its own, linking Qt Widgets
// only: what BM_StartupExecToMap starts against the real program.
#include "bare_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto window = bare_window();
    window->show();
    return QApplication::exec();
}
