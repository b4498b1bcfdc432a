// The editor's entry: creates the application and the four windows, runs the event loop until
// the main window has closed, and always ends with exit code 0.
#include "EditorForms.h"
#include "QtUserDialogs.h"
#include "QuorvaneApplication.h"
#include "RtMidiBackend.h"

#include <QStandardPaths>
#include <exception>

int main(int argc, char** argv) {
    quorvane::QuorvaneApplication application(argc, argv);
    quorvane::QtUserDialogs dialogs;
    application.setDialogs(&dialogs);
    try {
        quorvane::RtMidiBackend backend;
        const quorvane::EditorEnvironment environment{
            backend, dialogs, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QApplication::applicationDirPath()};
        quorvane::EditorForms forms(environment);
        forms.Form1.show();
        application.exec();
    } catch (const std::exception& error) {
        application.reportError(QString::fromUtf8(error.what()));
    } catch (...) {
        application.reportError(QString());
    }
    return 0;
}
