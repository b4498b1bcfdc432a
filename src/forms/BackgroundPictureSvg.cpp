#include "BackgroundPicture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace quorvane {

QImage BackgroundPicture(QSize size) {
    // Drawing the vector picture at the wanted size stretches it without scaling a bitmap.
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QSvgRenderer(QStringLiteral(":/background")).render(&painter);
    return picture;
}

} // namespace quorvane
