#include "pagewidgets.h"

#include "skinmgr.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

QPixmap PageWidgets::skinPixmap(const QString &file, const QSize &size, int index, int last)
{
    return zelSkinMgr()->getPixmap(QStringLiteral("NvrPlayPage"), file, size, index, last);
}

QIcon PageWidgets::skinIcon(const QString &file, const QSize &size, int index, int last)
{
    return QIcon(skinPixmap(file, size, index, last));
}

QPushButton *PageWidgets::toolButton(const QString &toolTip, const QIcon &icon,
                                     const QSize &buttonSize, const QSize &iconSize,
                                     QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setProperty("buttonType", QStringLiteral("typeToolBtn"));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    if (iconSize.isValid())
        button->setIconSize(iconSize);
    button->setFixedSize(buttonSize);
    button->setIcon(icon);
    return button;
}

QPushButton *PageWidgets::iconButton(const QString &toolTip, const QIcon &icon)
{
    auto *button = new QPushButton;
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setIcon(icon);
    button->setProperty("buttonType", QStringLiteral("typeIconBtn"));
    return button;
}

QFrame *PageWidgets::titleFrame()
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("itemTitleFrame"));
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Plain);
    return frame;
}

QLabel *PageWidgets::titleText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("itemTitleText"));
    return label;
}
