#pragma once

#include <QSlider>

// A slider that tells operator changes apart from changes made by code: myValueChanged(int)
// follows drags, clicks, the wheel and the keys, never setValue(). A click on the groove
// puts the handle straight under the pointer instead of paging towards it.
class MySlider : public QSlider
{
    Q_OBJECT

public:
    explicit MySlider(QWidget *parent = nullptr);
    explicit MySlider(Qt::Orientation orientation, QWidget *parent = nullptr);

signals:
    void myValueChanged(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect handleRect() const;
    int valueAt(const QPoint &pos) const;
    void emitIfChanged(int before);

    bool m_grooveDrag = false; // the handle follows the pointer after a groove press
};
