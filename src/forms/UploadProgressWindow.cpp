/*
 * Drives the upload's progress bar, which Begin resets and shows, Step advances and End hides,
 * with repaint() drawing each change at once because the upload may not return to the event loop
 * in between.
 */
#include "UploadProgressWindow.h"

#include "ProgressForm.h"
#include "ui_ProgressForm.h"

#include <QApplication>

namespace quorvane {

void UploadProgressWindow::Begin(int maximum) {
    QProgressBar* bar = window_.ui().ProgressBar1;
    bar->setMaximum(maximum);
    bar->setValue(0);
    QRect placed = window_.frameGeometry();
    placed.moveCenter(owner_.frameGeometry().center());
    window_.move(placed.topLeft());
    window_.show();
    window_.repaint();
}

void UploadProgressWindow::Step() {
    QProgressBar* bar = window_.ui().ProgressBar1;
    // With a maximum of 3, three steps fill the bar.
    bar->setValue(bar->value() + 1);
    window_.repaint();
}

void UploadProgressWindow::End() {
    window_.hide();
}

void UploadProgressWindow::RunPendingEvents() {
    QApplication::processEvents();
}

} // namespace quorvane
