#include "DefaultButton.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>

namespace quorvane {

void MakeDefaultButton(QWidget* page, QPushButton* button) {
    button->setDefault(true);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, page, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [page, button] {
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            const bool onPage = focused != nullptr && page->isAncestorOf(focused);
            (onPage ? focused : button)->click();
        });
    }
}

} // namespace quorvane
