#include "BackgroundPanel.h"

#include <QPainter>
#include <QSvgRenderer>

namespace quorvane {

BackgroundPanel::BackgroundPanel(QWidget* parent) : QWidget(parent) {}

void BackgroundPanel::paintEvent(QPaintEvent*) {
    // Drawing the vector picture at the panel's size stretches it without scaling a bitmap.
    if (picture_.size() != size()) {
        picture_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        picture_.fill(Qt::white);
        QPainter painter(&picture_);
        QSvgRenderer(QStringLiteral(":/background.svg")).render(&painter);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

} // namespace quorvane
