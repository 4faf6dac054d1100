#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPushButton>
#include <QString>

// A button below root as the operator finds it: by its tool tip (the icon buttons have no
// text). Null if there is none.
template <typename Button = QPushButton>
Button *buttonWithToolTip(const QObject *root, const QString &toolTip,
                          Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    for (Button *button : root->findChildren<Button *>(QString(), options)) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}
