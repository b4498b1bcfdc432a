// The Help menu's manuals: PDF files beside the program, opened with the desktop's viewer.
#include "Unit1.h"

#include <QDir>
#include <QFileInfo>

namespace quorvane {

void TForm1::OpenHelpDocument(const QString& documentName) {
    // A missing or unreadable file is not handed on: the viewer would complain in a window of
    // its own, if at all.
    const QString path = QDir(environment_.programFolder).absoluteFilePath(documentName);
    const QFileInfo file(path);
    if (file.isFile() && file.isReadable() && dialogs_.openDocument(path)) {
        return;
    }
    ShowBox(QStringLiteral("ERROR: Could not find the file \"%1\".").arg(documentName),
            QStringLiteral("Help"));
}

void TForm1::mnuUserManualClick() {
    OpenHelpDocument(QStringLiteral("HalvornQuorvane_User.pdf"));
}

void TForm1::mnuInstallManualClick() {
    OpenHelpDocument(QStringLiteral("HalvornQuorvane_Install.pdf"));
}

void TForm1::CVDACInstallation1Click() {
    OpenHelpDocument(QStringLiteral("HalvornQuorvane_CVInstall.pdf"));
}

} // namespace quorvane
