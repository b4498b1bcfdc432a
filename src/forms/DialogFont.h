#pragma once

#include <QFont>

namespace quorvane {

// The small dialogs' font: MS Sans Serif 8 pt where installed, else the nearest sans-serif.
inline QFont DialogFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

} // namespace quorvane
