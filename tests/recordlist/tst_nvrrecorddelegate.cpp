#include "emptyskin.h"
#include "nvrrecorddelegate.h"
#include "nvrrecorddelegatecolors.h"
#include "recordlistmodel.h"
#include "skinmgr.h"
#include "skinstore.h"

#include <QMetaProperty>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QtTest>


namespace {

const QRgb Background = qRgb(255, 255, 255);

struct CardColors
{
    QColor itemBk{0x20, 0x40, 0x80};
    QColor itemSelectedBk{0x80, 0x20, 0x20};
    QColor text{0xf0, 0xf0, 0x30};
    QColor selectText{0x30, 0xf0, 0xf0};
    QColor border{0x10, 0xc0, 0x10};
};

// A table whose indexes carry no element, as any foreign index would.
class NoElementModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &, int) const override { return QVariant(); }
};

struct Line
{
    QRect rect;
    QString text;
};

NvrRecordDelegateColors *carrierOf(QWidget *parent)
{
    return parent->findChild<NvrRecordDelegateColors *>(QStringLiteral("nvrRecordDelegateColors"));
}

void applyColors(NvrRecordDelegateColors *carrier, const CardColors &colors)
{
    carrier->setItemBkColor(colors.itemBk);
    carrier->setItemSelectedBkColor(colors.itemSelectedBk);
    carrier->setTextColor(colors.text);
    carrier->setSelectTextColor(colors.selectText);
    carrier->setItemBorderColor(colors.border);
}

QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

QImage blankImage()
{
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Background);
    return image;
}

QImage paintCell(const QAbstractItemDelegate &delegate, const QModelIndex &index, const QRect &cell,
                 bool selected)
{
    QImage image = blankImage();
    QPainter painter(&image);
    painter.setFont(testFont());
    QStyleOptionViewItem option;
    option.rect = cell;
    option.font = testFont();
    option.state = QStyle::State_Enabled;
    if (selected)
        option.state |= QStyle::State_Selected;
    delegate.paint(&painter, option, index);
    return image;
}

// The card as the cell geometry lays it out: frame of the card, shadow strokes 4 pixels
// wide centred 3 pixels beyond its bottom-right corner, fill inside the frame.
QImage expectedCard(const QRect &cell, const QColor &border, const QColor &fill)
{
    const int x = cell.x(), y = cell.y(), w = cell.width(), h = cell.height();
    QImage image = blankImage();
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(x + 2, y + 2), QPoint(x + w - 7, y + h - 7)), border);
    painter.fillRect(QRect(QPoint(x + 5, y + h - 7), QPoint(x + w - 4, y + h - 4)), border);
    painter.fillRect(QRect(QPoint(x + w - 7, y + 5), QPoint(x + w - 4, y + h - 4)), border);
    painter.fillRect(QRect(x + 3, y + 3, w - 10, h - 10), fill);
    return image;
}

void drawExpectedTexts(QImage *image, const QList<Line> &lines, const QColor &color)
{
    QPainter painter(image);
    painter.setFont(testFont());
    painter.setPen(color);
    for (const Line &line : lines)
        painter.drawText(QRectF(line.rect), line.text, QTextOption(Qt::AlignLeft | Qt::AlignVCenter));
}

QString firstDifference(const QImage &actual, const QImage &expected)
{
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(actual.pixel(x, y)).name(), QColor(expected.pixel(x, y)).name());
    return QString();
}

#define COMPARE_IMAGES(actual, expected) \
    QVERIFY2((actual) == (expected), qPrintable(firstDifference((actual), (expected))))

bool fontsRender()
{
    QImage image = blankImage();
    drawExpectedTexts(&image, {{QRect(0, 0, 200, 20), QStringLiteral("a  (9 SEC)")}}, Qt::black);
    QImage single = blankImage();
    drawExpectedTexts(&single, {{QRect(0, 0, 200, 20), QStringLiteral("a (9 SEC)")}}, Qt::black);
    return image != blankImage() && image != single;
}

VxRecordElementParam record(const QString &name, const QDateTime &start, qint64 lengthSecs)
{
    return VxRecordElementParam(name, start, start.addSecs(lengthSecs), 1, 0);
}

QImage solidPng(const QSize &size, const QColor &color, const QString &path)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path);
    return image;
}

} // namespace

class TestNvrRecordDelegate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void carrierIsAHiddenChildWithFiveColors();
    void styleSheetSetsTheColors_data();
    void styleSheetSetsTheColors();
    void carrierWithoutParentGoesWithDelegate();
    void cardFrameShadowAndFill_data();
    void cardFrameShadowAndFill();
    void cardTexts_data();
    void cardTexts();
    void picturesAtTheirPlaces();
    void checkColumnIsTheStandardItem_data();
    void checkColumnIsTheStandardItem();
    void newColorShowsAtNextPaint();

private:
    QWidget *panel = nullptr;
    NvrRecordDelegate *delegate = nullptr;
    NvrRecordDelegateColors *carrier = nullptr;
    CardColors colors;
};

void TestNvrRecordDelegate::init()
{
    SkinStore::instance()->setSkinRoot(emptySkin());
    delete panel;
    panel = new QWidget;
    delegate = new NvrRecordDelegate(panel);
    carrier = carrierOf(panel);
    QVERIFY(carrier);
    applyColors(carrier, colors);
}

void TestNvrRecordDelegate::cleanupTestCase()
{
    delete panel;
    SkinStore::instance()->setSkinRoot(QString());
}

void TestNvrRecordDelegate::carrierIsAHiddenChildWithFiveColors()
{
    QWidget parent;
    NvrRecordDelegate fresh(&parent);
    QCOMPARE(fresh.parent(), &parent);
    NvrRecordDelegateColors *freshCarrier = carrierOf(&parent);
    QVERIFY(freshCarrier);
    QCOMPARE(freshCarrier->parentWidget(), &parent);
    QVERIFY(freshCarrier->isHidden());
    QCOMPARE(freshCarrier->geometry(), QRect(0, 0, 0, 0));

    const QStringList names{"itemBkColor", "itemSelectedBkColor", "textColor", "selectTextColor",
                            "itemBorderColor"};
    const QMetaObject *meta = freshCarrier->metaObject();
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QMetaProperty property = meta->property(meta->propertyOffset() + i);
        QCOMPARE(QString::fromLatin1(property.name()), names.at(i));
        QCOMPARE(property.userType(), int(QMetaType::QColor));
        QVERIFY(property.isWritable());
        QVERIFY(property.isDesignable());
        QVERIFY(property.isScriptable());
        QVERIFY(property.isStored());
        // No colour of its own until a style sheet gives one.
        QVERIFY(!property.read(freshCarrier).value<QColor>().isValid());
        QVERIFY(property.write(freshCarrier, QColor(10 + i, 20, 30)));
        QCOMPARE(property.read(freshCarrier).value<QColor>(), QColor(10 + i, 20, 30));
    }
}

void TestNvrRecordDelegate::styleSheetSetsTheColors_data()
{
    QTest::addColumn<QString>("selector");
    QTest::newRow("class name") << QStringLiteral("NvrRecordDelegateColors");
    QTest::newRow("object name") << QStringLiteral("#nvrRecordDelegateColors");
}

void TestNvrRecordDelegate::styleSheetSetsTheColors()
{
    QFETCH(QString, selector);
    QWidget parent;
    NvrRecordDelegate fresh(&parent);
    parent.setStyleSheet(selector + QStringLiteral(" { qproperty-itemBkColor: #010203;"
                                                   " qproperty-itemSelectedBkColor: #040506;"
                                                   " qproperty-textColor: #070809;"
                                                   " qproperty-selectTextColor: #0a0b0c;"
                                                   " qproperty-itemBorderColor: #0d0e0f; }"));
    parent.resize(100, 100);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    NvrRecordDelegateColors *styled = carrierOf(&parent);
    QVERIFY(styled->isHidden());
    QCOMPARE(styled->itemBkColor(), QColor(0x010203));
    QCOMPARE(styled->itemSelectedBkColor(), QColor(0x040506));
    QCOMPARE(styled->textColor(), QColor(0x070809));
    QCOMPARE(styled->selectTextColor(), QColor(0x0a0b0c));
    QCOMPARE(styled->itemBorderColor(), QColor(0x0d0e0f));
}

void TestNvrRecordDelegate::carrierWithoutParentGoesWithDelegate()
{
    const QWidgetList before = QApplication::allWidgets();
    auto *lone = new NvrRecordDelegate(nullptr);
    QPointer<QWidget> loneCarrier;
    for (QWidget *widget : QApplication::allWidgets())
        if (!before.contains(widget) && widget->objectName() == QLatin1String("nvrRecordDelegateColors"))
            loneCarrier = widget;
    QVERIFY(loneCarrier);
    delete lone;
    QVERIFY(loneCarrier.isNull());

    // With a parent the carrier stays the parent's until the parent goes.
    QWidget parent;
    auto *owned = new NvrRecordDelegate(&parent);
    QPointer<QWidget> ownedCarrier = carrierOf(&parent);
    delete owned;
    QVERIFY(!ownedCarrier.isNull());
}

void TestNvrRecordDelegate::cardFrameShadowAndFill_data()
{
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<bool>("selected");
    QTest::newRow("panel cell") << QRect(10, 20, 235, 70) << false;
    QTest::newRow("panel cell, selected") << QRect(10, 20, 235, 70) << true;
    QTest::newRow("small cell at origin") << QRect(0, 0, 60, 40) << false;
    QTest::newRow("small cell, selected") << QRect(30, 50, 60, 40) << true;
}

void TestNvrRecordDelegate::cardFrameShadowAndFill()
{
    QFETCH(QRect, cell);
    QFETCH(bool, selected);
    NoElementModel model;
    const QModelIndex index = model.index(0, 1);
    QVERIFY(!index.internalPointer());

    const QImage actual = paintCell(*delegate, index, cell, selected);
    // The frame and shadow keep the border colour when selected; without an element the
    // card stays empty.
    const QImage expected =
        expectedCard(cell, colors.border, selected ? colors.itemSelectedBk : colors.itemBk);
    COMPARE_IMAGES(actual, expected);

    const int x = cell.x(), y = cell.y(), w = cell.width(), h = cell.height();
    QCOMPARE(actual.pixel(x + 2, y + 2), colors.border.rgb());
    QCOMPARE(actual.pixel(x + w / 2, y + h - 5), colors.border.rgb());
    QCOMPARE(actual.pixel(x + w - 5, y + h / 2), colors.border.rgb());
    QCOMPARE(actual.pixel(x + 3, y + h - 5), Background);
    QCOMPARE(actual.pixel(x + w - 5, y + 3), Background);
}

void TestNvrRecordDelegate::cardTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lengthSecs");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<QString>("nameLine");
    QTest::addColumn<QString>("stopLine");

    const QRect panelCell(10, 20, 235, 70);
    QTest::newRow("90 seconds") << "cam01_0800.dav" << 90 << false << panelCell
                                << "cam01_0800.dav  (90 SEC)" << "2026/03/05 08:01:30";
    QTest::newRow("selected") << "cam01_0800.dav" << 90 << true << panelCell
                              << "cam01_0800.dav  (90 SEC)" << "2026/03/05 08:01:30";
    QTest::newRow("stop before start") << "odd.dav" << -30 << false << panelCell
                                       << "odd.dav  (-30 SEC)" << "2026/03/05 07:59:30";
    QTest::newRow("over midnight") << "late.dav" << 16 * 3600 + 5 << false << QRect(0, 0, 235, 70)
                                   << "late.dav  (57605 SEC)" << "2026/03/06 00:00:05";
    QTest::newRow("percent sign in name") << "a%2b%1.dav" << 60 << false << panelCell
                                          << "a%2b%1.dav  (60 SEC)" << "2026/03/05 08:01:00";
    QTest::newRow("long name wraps and is clipped")
        << "front door camera of the north wing second floor.dav" << 3600 << false << panelCell
        << "front door camera of the north wing second floor.dav  (3600 SEC)"
        << "2026/03/05 09:00:00";
}

void TestNvrRecordDelegate::cardTexts()
{
    QFETCH(QString, name);
    QFETCH(int, lengthSecs);
    QFETCH(bool, selected);
    QFETCH(QRect, cell);
    QFETCH(QString, nameLine);
    QFETCH(QString, stopLine);
    if (!fontsRender())
        QSKIP("No font renders here");

    RecordListModel model(nullptr);
    const QDateTime start(QDate(2026, 3, 5), QTime(8, 0, 0));
    model.setRecordList({record(name, start, lengthSecs)});
    const QImage actual = paintCell(*delegate, model.index(0, 1), cell, selected);

    const int x = cell.x(), y = cell.y(), w = cell.width();
    QImage expected =
        expectedCard(cell, colors.border, selected ? colors.itemSelectedBk : colors.itemBk);
    drawExpectedTexts(&expected,
                      {{QRect(x + 24, y + 3, w - 31, 20), nameLine},
                       {QRect(x + 45, y + 23, w - 52, 20), QStringLiteral("2026/03/05 08:00:00")},
                       {QRect(x + 45, y + 43, w - 52, 20), stopLine}},
                      selected ? colors.selectText : colors.text);
    QVERIFY(expected != expectedCard(cell, colors.border, colors.itemBk));
    COMPARE_IMAGES(actual, expected);
}

void TestNvrRecordDelegate::picturesAtTheirPlaces()
{
    QTemporaryDir skin;
    QVERIFY(skin.isValid());
    QVERIFY(QDir(skin.path()).mkpath(QStringLiteral("NvrPlayPage")));
    const QString folder = skin.path() + QStringLiteral("/NvrPlayPage/");
    const QImage recordPng = solidPng(QSize(16, 12), QColor(200, 0, 200), folder + "record.png");
    const QImage treeLinePng = solidPng(QSize(18, 20), QColor(90, 90, 90), folder + "tree-line.png");
    const QImage startPng = solidPng(QSize(14, 16), QColor(0, 200, 100), folder + "record-starttime.png");
    const QImage endPng = solidPng(QSize(15, 16), QColor(250, 120, 0), folder + "record-endtime.png");
    SkinStore::instance()->setSkinRoot(skin.path());

    QWidget parent;
    NvrRecordDelegate skinned(&parent);
    applyColors(carrierOf(&parent), colors);
    // The pictures were taken at construction; a later skin change does not reach them.
    SkinStore::instance()->setSkinRoot(QString());

    RecordListModel model(nullptr);
    // An empty name and a zero length keep the texts short, away from the pictures.
    model.setRecordList({record(QString(), QDateTime(QDate(2026, 3, 5), QTime(8, 0, 0)), 0)});
    const QRect cell(10, 20, 235, 70);
    const QImage actual = paintCell(skinned, model.index(0, 1), cell, false);

    const int x = cell.x(), y = cell.y(), w = cell.width();
    QImage expected = expectedCard(cell, colors.border, colors.itemBk);
    {
        QPainter painter(&expected);
        painter.drawImage(QPoint(x + 3, y + 7), recordPng);
        painter.drawImage(QPoint(x + 3, y + 23), treeLinePng);
        painter.drawImage(QPoint(x + 3, y + 43), treeLinePng);
        painter.drawImage(QPoint(x + 24, y + 23), startPng);
        painter.drawImage(QPoint(x + 24, y + 43), endPng);
    }
    if (fontsRender()) {
        drawExpectedTexts(&expected,
                          {{QRect(x + 24, y + 3, w - 31, 20), QStringLiteral("  (0 SEC)")},
                           {QRect(x + 45, y + 23, w - 52, 20), QStringLiteral("2026/03/05 08:00:00")},
                           {QRect(x + 45, y + 43, w - 52, 20), QStringLiteral("2026/03/05 08:00:00")}},
                          colors.text);
        COMPARE_IMAGES(actual, expected);
    } else {
        QCOMPARE(actual.pixel(x + 3, y + 7), recordPng.pixel(0, 0));
        QCOMPARE(actual.pixel(x + 3 + 15, y + 7 + 11), recordPng.pixel(0, 0));
        QCOMPARE(actual.pixel(x + 3 + 17, y + 43 + 19), treeLinePng.pixel(0, 0));
        QCOMPARE(actual.pixel(x + 24, y + 23), startPng.pixel(0, 0));
        QCOMPARE(actual.pixel(x + 24 + 14, y + 43 + 15), endPng.pixel(0, 0));
        QCOMPARE(actual.pixel(x + 3, y + 6), colors.itemBk.rgb());
    }
}

void TestNvrRecordDelegate::checkColumnIsTheStandardItem_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("selected");
    QTest::newRow("unticked") << false << false;
    QTest::newRow("ticked") << true << false;
    QTest::newRow("ticked, selected") << true << true;
}

void TestNvrRecordDelegate::checkColumnIsTheStandardItem()
{
    QFETCH(bool, ticked);
    QFETCH(bool, selected);
    RecordListModel model(nullptr);
    VxRecordElementParam element = record("a.dav", QDateTime(QDate(2026, 3, 5), QTime(8, 0, 0)), 90);
    element.checked = ticked;
    model.setRecordList({element, element});

    const QRect cell(10, 20, 25, 70);
    const QImage actual = paintCell(*delegate, model.index(1, 0), cell, selected);
    QStyledItemDelegate standard;
    const QImage expected = paintCell(standard, model.index(1, 0), cell, selected);
    COMPARE_IMAGES(actual, expected);
    // The indicator is there, and no card.
    QVERIFY(actual != blankImage());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            QVERIFY(actual.pixel(x, y) != colors.border.rgb());

    model.setData(model.index(1, 0), QVariant(), Qt::CheckStateRole);
    QVERIFY(paintCell(*delegate, model.index(1, 0), cell, selected) != actual);
}

void TestNvrRecordDelegate::newColorShowsAtNextPaint()
{
    NoElementModel model;
    const QRect cell(10, 20, 235, 70);
    COMPARE_IMAGES(paintCell(*delegate, model.index(0, 1), cell, false),
                   expectedCard(cell, colors.border, colors.itemBk));

    carrier->setItemBkColor(QColor(1, 2, 3));
    carrier->setItemBorderColor(QColor(4, 5, 6));
    COMPARE_IMAGES(paintCell(*delegate, model.index(0, 1), cell, false),
                   expectedCard(cell, QColor(4, 5, 6), QColor(1, 2, 3)));
}

QTEST_MAIN(TestNvrRecordDelegate)
#include "tst_nvrrecorddelegate.moc"
