// A bare Qt Widgets window of the editor's size and title: what the editor's start-up time and
// idle memory are compared with.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    // The editor's client area and its menu bar.
    window.setFixedSize(805, 600);
    window.show();
    return application.exec();
}
