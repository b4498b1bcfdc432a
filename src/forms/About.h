#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TAboutForm;
}

namespace quorvane {

// The About box: borderless, with a thin black frame one pixel inside its edge.
class TAboutForm : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize kPictureSize{182, 112};

    explicit TAboutForm(QWidget* owner);
    ~TAboutForm() override;

public Q_SLOTS:
    void OKClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormPaint();

    std::unique_ptr<Ui::TAboutForm> ui_;
};

} // namespace quorvane
