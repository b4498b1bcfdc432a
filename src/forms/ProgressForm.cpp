/*
 * Builds the borderless tool window from its form description and freezes it at the designed size.
 */
#include "ProgressForm.h"

#include "ui_ProgressForm.h"

namespace quorvane {

TfrmProgress::TfrmProgress(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint),
      ui_(std::make_unique<Ui::TfrmProgress>()) {
    ui_->setupUi(this);
    setFixedSize(size());
}

// Defined here because unique_ptr can delete Ui::TfrmProgress only where that type is complete.
TfrmProgress::~TfrmProgress() = default;

} // namespace quorvane
