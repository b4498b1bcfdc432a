#include "BackgroundPicture.h"

namespace quorvane {

QImage BackgroundPicture(QSize size) {
    // The build renders the picture larger than the window, so it is only ever scaled down.
    const QImage rendered(QStringLiteral(":/background"));
    return rendered.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace quorvane
