#pragma once

class QPushButton;
class QWidget;

namespace quorvane {

// Makes `button` the page's default button: while the page is shown, Enter or Return in its
// window presses it, the page tabs included, unless a button of any kind has the focus. A
// focused push or tool button takes the press itself; a focused radio button or check box
// takes none, the space bar being their key. A disabled default button ignores the key.
void MakeDefaultButton(QWidget* page, QPushButton* button);

} // namespace quorvane
