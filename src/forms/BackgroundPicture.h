#pragma once

#include <QImage>
#include <QSize>

namespace quorvane {

// The main window's background picture stretched to `size`: drawn from the vector picture where
// Qt has its SVG module, else scaled from the picture that the build rendered.
QImage BackgroundPicture(QSize size);

} // namespace quorvane
