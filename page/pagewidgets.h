#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The set-up that the page's widgets share: skin pictures, the buttons of the bars and the
// title bars of the left column, each with the style-sheet hooks the skin relies on.
namespace PageWidgets {

// A picture of the page's skin category; size and index pick a tile of a strip.
QPixmap skinPixmap(const QString &file, const QSize &size = QSize(), int index = -1, int last = -1);
QIcon skinIcon(const QString &file, const QSize &size = QSize(), int index = -1, int last = -1);

// A button of the control bar or the timeline ("typeToolBtn"), named by its tool tip for
// screen readers; iconSize is left to the style where it is invalid.
QPushButton *toolButton(const QString &toolTip, const QIcon &icon, const QSize &buttonSize,
                        const QSize &iconSize = QSize(), QWidget *parent = nullptr);
// An icon button of a title bar ("typeIconBtn"), named by its tool tip.
QPushButton *iconButton(const QString &toolTip, const QIcon &icon);

// A title bar of the left column: "itemTitleFrame", Panel and Plain, and its "itemTitleText".
QFrame *titleFrame();
QLabel *titleText(const QString &text);

} // namespace PageWidgets
