// Opening a document where the desktop has an opener program (xdg-open on Linux).
#include "QtUserDialogs.h"

#include <QPointer>
#include <QProcess>

namespace quorvane {

QtUserDialogs::~QtUserDialogs() {
    // An opener ended here has refused nothing, and those who asked may be gone: no verdict. A
    // viewer that it runs as a child of its own stays open.
    for (auto* process : openersStillRunning_.findChildren<QProcess*>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished();
    }
}

// Qt's way to the desktop reports success once the opener has started, even when nothing can
// show the file; the opener's exit code tells. The file goes to it as one argument, never
// through a shell. Without a desktop of its own the opener runs the viewer itself and stays
// until the viewer closes: that is no refusal, so nothing waits for it, it is not ended, and its
// verdict comes whenever it exits. Its output goes nowhere (a viewer writing into a pipe that
// nobody reads would block or die of it).
void QtUserDialogs::openDocument(QWidget* owner, const QString& path,
                                 std::function<void(bool taken)> whenDecided) {
    auto* process = new QProcess(&openersStillRunning_);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QPointer<QWidget> guardedOwner(owner);
    const auto decide = [process, guardedOwner, hasOwner = owner != nullptr,
                         whenDecided = std::move(whenDecided)](bool taken) {
        process->deleteLater();
        if (!hasOwner || guardedOwner) {
            whenDecided(taken);
        }
    };
    // A crash is reported twice, as an error and as the end; the end alone decides. A program
    // that did not start has no end.
    QObject::connect(process, &QProcess::finished, process,
                     [decide](int exitCode, QProcess::ExitStatus status) {
                         decide(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [decide](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             decide(false);
                         }
                     });
    process->start(opener_.program, opener_.arguments + QStringList{path});
}

} // namespace quorvane
