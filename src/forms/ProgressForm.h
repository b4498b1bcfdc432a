#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TfrmProgress;
}

namespace quorvane {

// The small borderless window with one progress bar that the firmware upload shows.
class TfrmProgress : public QWidget {
    Q_OBJECT

public:
    explicit TfrmProgress(QWidget* owner);
    ~TfrmProgress() override;

    Ui::TfrmProgress& ui() { return *ui_; }

private:
    std::unique_ptr<Ui::TfrmProgress> ui_;
};

} // namespace quorvane
