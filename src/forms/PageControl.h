#pragma once

#include <QTabBar>
#include <QTabWidget>

namespace quorvane {

// A tab bar whose tabs all have one fixed width.
class FixedWidthTabBar : public QTabBar {
    Q_OBJECT

public:
    FixedWidthTabBar(int tabWidth, QWidget* parent = nullptr)
        : QTabBar(parent), tabWidth_(tabWidth) {}

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    int tabWidth_;
};

// The main window's page control: tabs 180 pixels wide.
class PageControl : public QTabWidget {
    Q_OBJECT

public:
    static constexpr int kTabWidth = 180;

    explicit PageControl(QWidget* parent = nullptr);
};

} // namespace quorvane
