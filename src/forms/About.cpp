/*
 * Sets up a fixed-size white dialog, closes it as accepted on OK and draws its frame by hand at
 * each paint event, which goes through FormPaint.
 */
#include "About.h"

#include "DialogFont.h"
#include "ui_About.h"

#include <QPainter>

namespace quorvane {

TAboutForm::TAboutForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      ui_(std::make_unique<Ui::TAboutForm>()) {
    ui_->setupUi(this);
    setFont(DialogFont());
    // Must follow setupUi, so that a size set by the form's layout is the one locked.
    setFixedSize(size());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    ui_->Panel1->setPalette(white);

    ui_->Image1->setPixmap(QPixmap(QStringLiteral(":/about")).scaled(kPictureSize));
    QFont title(QStringLiteral("Arial"));
    title.setStyleHint(QFont::SansSerif);
    title.setBold(true);
    title.setPixelSize(13);
    ui_->Label1->setFont(title);

    connect(ui_->OK, &QPushButton::clicked, this, &TAboutForm::OKClick);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::OKClick() {
    accept();
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui_->OK->setFocus();
}

void TAboutForm::paintEvent(QPaintEvent*) {
    FormPaint();
}

void TAboutForm::FormPaint() {
    // White along the outermost pixels, black one pixel further in.
    QPainter painter(this);
    const QRect client = rect();
    painter.setPen(Qt::white);
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle's width and height:
    // for a client 100 wide, a width of 99 paints columns 0 to 99.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawRect(client.adjusted(1, 1, -2, -2));
}

} // namespace quorvane
