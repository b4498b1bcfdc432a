/*
 * Gives the tab widget tabs of one fixed width, while their height stays Qt's own.
 */
#include "PageControl.h"

namespace quorvane {

QSize FixedWidthTabBar::tabSizeHint(int index) const {
    return {tabWidth_, QTabBar::tabSizeHint(index).height()};
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) {
    // Qt wants the bar replaced before the first tab is added, hence in the constructor.
    setTabBar(new FixedWidthTabBar(kTabWidth, this));
}

} // namespace quorvane
