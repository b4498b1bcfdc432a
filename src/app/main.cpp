// The editor's entry: creates the application, reads the command line, creates the four windows
// and runs the event loop until the main window has closed. It ends with exit code 0, or with 1
// before any window opens when the command line cannot be used.
#include "EditorForms.h"
#include "MidiApiChoice.h"
#include "ProgramVersion.h"
#include "QtUserDialogs.h"
#include "QuorvaneApplication.h"
#include "RtMidiBackend.h"

#include <QCommandLineParser>
#include <QStandardPaths>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace {

// The MIDI service that the command line (--api) or the environment names; empty, once the
// user has been told, when it names none that exists. --help, --version and an unknown option
// end the program here, as the parser does.
std::optional<quorvane::rtmidi::MidiApiChoice>
ReadCommandLine(const quorvane::QuorvaneApplication& application) {
    namespace rtmidi = quorvane::rtmidi;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Configures the Quorvane board in the Halvorn over MIDI."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption api(QString::fromUtf8(rtmidi::kMidiApiOption),
                                 QString::fromUtf8(rtmidi::kMidiApiHelp),
                                 QString::fromUtf8(rtmidi::kMidiApiNames));
    parser.addOption(api);
    parser.process(application);
    const rtmidi::MidiApiRequest request = rtmidi::RequestedMidiApi(
        parser.isSet(api) ? std::optional(parser.value(api).toStdString()) : std::nullopt);
    if (!request.error.empty()) {
        std::fprintf(stderr, "quorvane-editor: %s\n", request.error.c_str());
        return std::nullopt;
    }
    return request.choice;
}

} // namespace

int main(int argc, char** argv) {
    quorvane::QuorvaneApplication application(argc, argv);
    quorvane::QuorvaneApplication::setApplicationVersion(
        QString::fromLatin1(quorvane::kProgramVersion));
    const std::optional<quorvane::rtmidi::MidiApiChoice> api = ReadCommandLine(application);
    if (!api) {
        return 1;
    }
    quorvane::QtUserDialogs dialogs;
    application.setDialogs(&dialogs);
    try {
        quorvane::RtMidiBackend backend("Quorvane", *api);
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
