// The Help menu's manuals: PDF files beside the program, opened with the desktop's viewer.
#include "Unit1.h"

#include <QDir>
#include <QFileInfo>

namespace quorvane {

void TForm1::OpenHelpDocument(const QString& documentName) {
    const auto notFound = [this, documentName] {
        ShowBox(QStringLiteral("ERROR: Could not find the file \"%1\".").arg(documentName),
                QStringLiteral("Help"));
    };
    // A missing or unreadable file is not handed on: the viewer would complain in a window of
    // its own, if at all. The desktop's verdict may come later, while the window goes on; being
    // the owner, a form that has gone by then never hears it.
    const QString path = QDir(environment_.programFolder).absoluteFilePath(documentName);
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        notFound();
        return;
    }
    dialogs_.openDocument(this, path, [notFound](bool taken) {
        if (!taken) {
            notFound();
        }
    });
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
