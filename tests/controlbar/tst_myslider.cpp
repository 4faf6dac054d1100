#include "mouseevents.h"
#include "myslider.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QApplication>

namespace {

// Exposes where the style puts the handle for a value, so clicks can aim at a position.
class ProbeSlider : public MySlider
{
public:
    using MySlider::MySlider;

    QPoint handleCentreFor(int value)
    {
        const QSignalBlocker blocker(this);
        const int old = this->value();
        setValue(value);
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QPoint centre =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this)
                .center();
        setValue(old);
        return centre;
    }
};

} // namespace

class TestMySlider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setValueFromCodeIsSilent();
    void keys_data();
    void keys();
    void wheel();
    void grooveClickJumps_data();
    void grooveClickJumps();
    void dragFromGroove();
    void dragHandle();
    void withoutTrackingEmitsOnRelease();

private:
    void moveTo(const QPoint &pos);

    ProbeSlider *slider = nullptr;
};

void TestMySlider::init()
{
    slider = new ProbeSlider(Qt::Horizontal);
    slider->setRange(0, 6);
    slider->setValue(3);
    slider->setFixedWidth(140);
    slider->show();
    QVERIFY(QTest::qWaitForWindowExposed(slider));
}

void TestMySlider::cleanup()
{
    delete slider;
    slider = nullptr;
}

// A drag step with the left button held; QTest's own move does not reach an offscreen widget.
void TestMySlider::moveTo(const QPoint &pos)
{
    MouseEvents::move(slider, pos, Qt::LeftButton);
}

void TestMySlider::setValueFromCodeIsSilent()
{
    QCOMPARE(MySlider().orientation(), Qt::Horizontal);
    QSignalSpy mine(slider, SIGNAL(myValueChanged(int)));
    QSignalSpy plain(slider, SIGNAL(valueChanged(int)));
    slider->setValue(5);
    slider->setSliderPosition(1);
    QCOMPARE(slider->value(), 1);
    QCOMPARE(plain.count(), 2);
    QCOMPARE(mine.count(), 0);
}

void TestMySlider::keys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected"); // -1: no change, nothing emitted

    QTest::newRow("right") << 3 << int(Qt::Key_Right) << 4;
    QTest::newRow("left") << 3 << int(Qt::Key_Left) << 2;
    QTest::newRow("home") << 3 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << 3 << int(Qt::Key_End) << 6;
    QTest::newRow("left at minimum") << 0 << int(Qt::Key_Left) << -1;
    QTest::newRow("right at maximum") << 6 << int(Qt::Key_Right) << -1;
}

void TestMySlider::keys()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);

    slider->setValue(start);
    QSignalSpy spy(slider, SIGNAL(myValueChanged(int)));
    QTest::keyClick(slider, Qt::Key(key));
    if (expected < 0) {
        QCOMPARE(slider->value(), start);
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(slider->value(), expected);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), expected);
    }
}

void TestMySlider::wheel()
{
    slider->setValue(0);
    const int expected = qMin(6, QApplication::wheelScrollLines());
    QSignalSpy spy(slider, SIGNAL(myValueChanged(int)));
    const QPoint pos = slider->rect().center();
    MouseEvents::wheel(slider, pos, QPoint(0, 120));
    QCOMPARE(slider->value(), expected);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), expected);
}

void TestMySlider::grooveClickJumps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("target");

    // A plain slider would page by 10 and land on an end instead.
    QTest::newRow("5 to 1") << 5 << 1;
    QTest::newRow("0 to 4") << 0 << 4;
    QTest::newRow("3 to 6") << 3 << 6;
    QTest::newRow("6 to 0") << 6 << 0;
}

void TestMySlider::grooveClickJumps()
{
    QFETCH(int, start);
    QFETCH(int, target);

    slider->setValue(start);
    const QPoint pos = slider->handleCentreFor(target);
    QSignalSpy spy(slider, SIGNAL(myValueChanged(int)));
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(slider->value(), target);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), target);
    QVERIFY(!slider->isSliderDown());
}

void TestMySlider::dragFromGroove()
{
    slider->setValue(0);
    const QPoint at2 = slider->handleCentreFor(2);
    const QPoint at5 = slider->handleCentreFor(5);
    QSignalSpy spy(slider, SIGNAL(myValueChanged(int)));
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at2);
    QVERIFY(slider->isSliderDown());
    moveTo(at5);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at5);
    QCOMPARE(slider->value(), 5);
    QVERIFY(!slider->isSliderDown());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 5);
}

void TestMySlider::dragHandle()
{
    slider->setValue(1);
    const QPoint at1 = slider->handleCentreFor(1);
    const QPoint at4 = slider->handleCentreFor(4);
    QSignalSpy spy(slider, SIGNAL(myValueChanged(int)));
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at1);
    QVERIFY(slider->isSliderDown());
    QCOMPARE(spy.count(), 0);
    moveTo(at4);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at4);
    QCOMPARE(slider->value(), 4);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 4);
}

void TestMySlider::withoutTrackingEmitsOnRelease()
{
    slider->setTracking(false);
    slider->setValue(0);
    const QPoint at5 = slider->handleCentreFor(5);
    QSignalSpy spy(slider, SIGNAL(myValueChanged(int)));
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at5);
    QCOMPARE(slider->sliderPosition(), 5);
    QCOMPARE(slider->value(), 0);
    QCOMPARE(spy.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at5);
    QCOMPARE(slider->value(), 5);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 5);
}

QTEST_MAIN(TestMySlider)
#include "tst_myslider.moc"
