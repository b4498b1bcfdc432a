#pragma once

class QPushButton;
class QWidget;

namespace quorvane {

// Makes `button` the page's default button: Enter or Return anywhere on the page presses it,
// unless another push button of the page has the focus, which then takes the press itself. A
// disabled default button ignores the key.
void MakeDefaultButton(QWidget* page, QPushButton* button);

} // namespace quorvane
