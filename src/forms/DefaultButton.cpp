#include "DefaultButton.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace quorvane {

namespace {

void PressFor(QPushButton* button) {
    QWidget* focused = QApplication::focusWidget();
    if (qobject_cast<QPushButton*>(focused) != nullptr ||
        qobject_cast<QToolButton*>(focused) != nullptr) {
        static_cast<QAbstractButton*>(focused)->click();
    } else if (qobject_cast<QAbstractButton*>(focused) == nullptr) {
        button->click();
    }
}

} // namespace

void MakeDefaultButton(QWidget* page, QPushButton* button) {
    button->setDefault(true);
    // The window's context reaches the page tabs, which hold the focus at start and are no
    // child of any page; only the shown page's shortcut is live, as the others are hidden.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, page, nullptr, nullptr, Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] { PressFor(button); });
    }
}

} // namespace quorvane
