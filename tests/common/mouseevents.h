#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWheelEvent>
#include <QWidget>

// Mouse input sent straight to a widget, with the button state a real mouse would report;
// QTest's own mouse functions leave out the move events between press and release.
namespace MouseEvents {

inline void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos,
                      Qt::MouseButton button = Qt::NoButton,
                      Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void move(QWidget *widget, const QPoint &pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    sendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

inline void press(QWidget *widget, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(widget, QEvent::MouseButtonPress, pos, button, button);
}

inline void release(QWidget *widget, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(widget, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

inline void click(QWidget *widget, const QPoint &pos)
{
    move(widget, pos);
    press(widget, pos);
    release(widget, pos);
}

// One turn of the wheel by angleDelta (120 a notch) at pos.
inline void wheel(QWidget *widget, const QPoint &pos, const QPoint &angleDelta)
{
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), angleDelta,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace MouseEvents
