#include "myslider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

MySlider::MySlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
}

MySlider::MySlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
}

void MySlider::mousePressEvent(QMouseEvent *event)
{
    const int before = value();
    if (event->button() == Qt::LeftButton && minimum() < maximum()
        && !handleRect().contains(event->pos())) {
        // Down first, so that without tracking the value only changes on release.
        setSliderDown(true);
        setSliderPosition(valueAt(event->pos()));
        m_grooveDrag = true;
        event->accept();
    } else {
        QSlider::mousePressEvent(event);
    }
    emitIfChanged(before);
}

void MySlider::mouseMoveEvent(QMouseEvent *event)
{
    const int before = value();
    if (m_grooveDrag) {
        setSliderPosition(valueAt(event->pos()));
        event->accept();
    } else {
        QSlider::mouseMoveEvent(event);
    }
    emitIfChanged(before);
}

void MySlider::mouseReleaseEvent(QMouseEvent *event)
{
    const int before = value();
    if (m_grooveDrag) {
        if (event->button() == Qt::LeftButton) {
            m_grooveDrag = false;
            setSliderDown(false);
        }
        event->accept();
    } else {
        QSlider::mouseReleaseEvent(event);
    }
    emitIfChanged(before);
}

void MySlider::wheelEvent(QWheelEvent *event)
{
    const int before = value();
    QSlider::wheelEvent(event);
    emitIfChanged(before);
}

void MySlider::keyPressEvent(QKeyEvent *event)
{
    const int before = value();
    QSlider::keyPressEvent(event);
    emitIfChanged(before);
}

QRect MySlider::handleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int MySlider::valueAt(const QPoint &pos) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);

    // The handle's centre goes to the pointer, so the usable span is the groove less a handle.
    int length, first, pixel;
    if (orientation() == Qt::Horizontal) {
        length = handle.width();
        first = groove.x();
        pixel = pos.x() - length / 2;
    } else {
        length = handle.height();
        first = groove.y();
        pixel = pos.y() - length / 2;
    }
    const int span = (orientation() == Qt::Horizontal ? groove.width() : groove.height()) - length;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pixel - first, qMax(span, 1),
                                           option.upsideDown);
}

void MySlider::emitIfChanged(int before)
{
    if (value() != before)
        emit myValueChanged(value());
}
