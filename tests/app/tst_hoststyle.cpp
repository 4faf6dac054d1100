#include "hoststyle.h"

#include <QApplication>
#include <QStyleOption>
#include <QTest>

class TestHostStyle : public QObject
{
    Q_OBJECT

private slots:
    void disabledIconsFade();
};

void TestHostStyle::disabledIconsFade()
{
    HostStyle style;
    QPixmap glyph(24, 24);
    glyph.fill(QColor(223, 229, 235));
    QStyleOption option;

    const QImage disabled = style.generatedIconPixmap(QIcon::Disabled, glyph, &option).toImage();
    QCOMPARE(disabled.size(), QSize(24, 24));
    const QColor faded = disabled.pixelColor(12, 12);
    QVERIFY2(faded.alpha() < 128, qPrintable(faded.name(QColor::HexArgb)));

    // Other modes are left to the base style.
    const QImage active = style.generatedIconPixmap(QIcon::Active, glyph, &option).toImage();
    QCOMPARE(active.pixelColor(12, 12).alpha(), 255);

    // Icons ask the application's style for their disabled look.
    QApplication::setStyle(new HostStyle);
    const QPixmap shown = QIcon(glyph).pixmap(QSize(24, 24), QIcon::Disabled);
    QVERIFY(shown.toImage().pixelColor(12, 12).alpha() < 128);
}

QTEST_MAIN(TestHostStyle)
#include "tst_hoststyle.moc"
