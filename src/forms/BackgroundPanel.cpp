/*
 * Paints a cached background image, building it again only when its size differs from the
 * widget's, so ordinary repaints merely copy it.
 */
#include "BackgroundPanel.h"

#include "BackgroundPicture.h"

#include <QPainter>

namespace quorvane {

BackgroundPanel::BackgroundPanel(QWidget* parent) : QWidget(parent) {}

void BackgroundPanel::paintEvent(QPaintEvent*) {
    if (picture_.size() != size()) {
        picture_ = BackgroundPicture(size());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

} // namespace quorvane
