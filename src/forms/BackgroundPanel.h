#pragma once

#include <QImage>
#include <QWidget>

namespace quorvane {

// The main window's client area: the background picture stretched under the pages.
class BackgroundPanel : public QWidget {
    Q_OBJECT

public:
    explicit BackgroundPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The picture drawn at the panel's size; redrawn when the size changes.
    QImage picture_;
};

} // namespace quorvane
