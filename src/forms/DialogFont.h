#pragma once

#include <QFont>

namespace quorvane {

// The small dialogs' font: MS Sans Serif 8 pt where installed, otherwise a face of similar
// width (the dialogs' texts are laid out for it), else the nearest sans-serif.
inline QFont DialogFont() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                              QStringLiteral("DejaVu Sans Condensed"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

} // namespace quorvane
