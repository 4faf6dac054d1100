#include "nvrleftbar.h"
#include "nvrrecorddelegatecolors.h"
#include "nvrrecordlist.h"
#include "nvrtimeline.h"
#include "skinmgr.h"
#include "skinstore.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTranslator>
#include <QTest>

#include <cmath>

namespace {

const QString category = QStringLiteral("NvrPlayPage");

struct Picture
{
    const char *category;
    const char *file;
    QSize size;
    bool glyph; // a light button glyph, drawn on the dark bars
};

// Every picture the page and the camera models ask for, with the size we draw it at.
const Picture codePictures[] = {
    {"NvrPlayPage", "camView_1.png", QSize(14, 14), true},
    {"NvrPlayPage", "camView_2x2.png", QSize(14, 14), true},
    {"NvrPlayPage", "camView_4x4.png", QSize(14, 14), true},
    {"NvrPlayPage", "close.png", QSize(16, 16), true},
    {"NvrPlayPage", "left-align.png", QSize(15, 15), true},
    {"NvrPlayPage", "right-align.png", QSize(15, 15), true},
    {"NvrPlayPage", "row-up.png", QSize(15, 15), true},
    {"NvrPlayPage", "row-down.png", QSize(15, 15), true},
    {"NvrPlayPage", "zoomin.png", QSize(20, 20), true},
    {"NvrPlayPage", "zoomout.png", QSize(20, 20), true},
    {"NvrPlayPage", "pause.png", QSize(24, 24), true},
    {"NvrPlayPage", "stop.png", QSize(24, 24), true},
    {"NvrPlayPage", "play-right.png", QSize(48, 24), true},
    {"NvrPlayPage", "pre-image.png", QSize(48, 24), true},
    {"NvrPlayPage", "next-image.png", QSize(48, 24), true},
    {"NvrPlayPage", "playing-position.png", QSize(12, 20), false},
    {"NvrPlayPage", "timeline-select-flag.png", QSize(16, 16), false},
    {"NvrPlayPage", "record.png", QSize(16, 16), false},
    {"NvrPlayPage", "tree-line.png", QSize(16, 20), false},
    {"NvrPlayPage", "record-starttime.png", QSize(16, 20), false},
    {"NvrPlayPage", "record-endtime.png", QSize(16, 20), false},
    {"NvrPlayPage", "recordtype-all.png", QSize(40, 18), false},
    {"NvrPlayPage", "recordtype-normal.png", QSize(40, 18), false},
    {"NvrPlayPage", "recordtype-alarm.png", QSize(40, 18), false},
    {"NvrPlayPage", "search.png", QSize(20, 20), true},
    {"NvrPlayPage", "show.png", QSize(16, 16), true},
    {"Common", "camera.png", QSize(20, 20), true},
    {"Common", "device.png", QSize(20, 20), true},
};

const char *const strips[] = {"play-right.png", "pre-image.png", "next-image.png"};

const QColor controlBarColor(0x23, 0x28, 0x2e);

double luminance(const QColor &c)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG contrast ratio, 1 (none) to 21 (black on white).
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

// Mean colour of the drawn (mostly opaque) pixels.
QColor inkColor(const QImage &image)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 200)
                continue;
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// Size in device-independent pixels: on a high-DPI screen the skin may hand out the @2x picture.
QSize logicalSize(const QPixmap &pixmap)
{
    return (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
}

QImage argb(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QString resource(const QString &cat, const QString &file)
{
    return QStringLiteral(":/skin/") + cat + QLatin1Char('/') + file;
}

QString highDpiName(const QString &file)
{
    return file.left(file.size() - 4) + QStringLiteral("@2x.png");
}

QString readStyleSheet()
{
    QFile file(QStringLiteral(":/skin/style.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << message;
}

} // namespace

class TestDefaultSkin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pictures_data();
    void pictures();
    void stripTiles_data();
    void stripTiles();
    void highDpiVariants_data();
    void highDpiVariants();
    void resourcesMatchUse();
    void playMarkerCentred();
    void styleSheetParses();
    void timelineColours();
    void recordCardColours();
    void buttonStates_data();
    void buttonStates();
    void searchDeviceButtonGetsPicture();
    void recordTypeBoxShowsWholeText_data();
    void recordTypeBoxShowsWholeText();

private:
    QString m_styleSheet;
};

void TestDefaultSkin::initTestCase()
{
    SkinStore::instance()->setSkinRoot(QString());
    QCOMPARE(SkinStore::instance()->skinRoot(), SkinStore::defaultSkinRoot());
    m_styleSheet = readStyleSheet();
    QVERIFY(!m_styleSheet.isEmpty());
}

void TestDefaultSkin::cleanupTestCase()
{
    qApp->setStyleSheet(QString());
}

void TestDefaultSkin::pictures_data()
{
    QTest::addColumn<QString>("cat");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("tileSize");
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("glyph");
    // As the callers ask: the whole picture, and the control bar's tiles of the strips.
    for (const Picture &p : codePictures)
        QTest::newRow(p.file) << QString::fromLatin1(p.category) << QString::fromLatin1(p.file)
                              << QSize() << -1 << p.size << p.glyph;
    for (const char *file : strips) {
        for (int index = 0; index < 2; ++index)
            QTest::addRow("%s, tile %d", file, index) << category << QString::fromLatin1(file)
                                                      << QSize(24, 24) << index << QSize(24, 24) << true;
    }
}

void TestDefaultSkin::pictures()
{
    QFETCH(QString, cat);
    QFETCH(QString, file);
    QFETCH(QSize, tileSize);
    QFETCH(int, index);
    QFETCH(QSize, size);
    QFETCH(bool, glyph);

    const QPixmap pixmap = zelSkinMgr()->getPixmap(cat, file, tileSize, index, index < 0 ? -1 : 0);
    QVERIFY2(!pixmap.isNull(), qPrintable(file));
    QCOMPARE(logicalSize(pixmap), size);
    const QImage image = argb(pixmap);
    // Not blank.
    const int drawn = opaquePixels(image);
    QVERIFY2(drawn >= 8, qPrintable(QString::number(drawn)));
    if (glyph) {
        const double ratio = contrast(inkColor(image), controlBarColor);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    }
}

void TestDefaultSkin::stripTiles_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : strips)
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestDefaultSkin::stripTiles()
{
    QFETCH(QString, file);

    // Two different pictures, and nothing past them.
    const QImage first = argb(zelSkinMgr()->getPixmap(category, file, QSize(24, 24), 0, 0));
    const QImage second = argb(zelSkinMgr()->getPixmap(category, file, QSize(24, 24), 1, 0));
    QVERIFY(!first.isNull());
    QCOMPARE(first.size(), second.size());
    QVERIFY(first != second);
    QVERIFY(zelSkinMgr()->getPixmap(category, file, QSize(24, 24), 2, 0).isNull());

    // Each glyph stays inside its own tile, clear of the neighbour's edge.
    for (const QImage *tile : {&first, &second}) {
        for (int y = 0; y < tile->height(); ++y) {
            QCOMPARE(qAlpha(tile->pixel(0, y)), 0);
            QCOMPARE(qAlpha(tile->pixel(tile->width() - 1, y)), 0);
        }
    }
}

void TestDefaultSkin::highDpiVariants_data()
{
    QTest::addColumn<QString>("cat");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    for (const Picture &p : codePictures)
        QTest::newRow(p.file) << QString::fromLatin1(p.category) << QString::fromLatin1(p.file) << p.size;
}

void TestDefaultSkin::highDpiVariants()
{
    QFETCH(QString, cat);
    QFETCH(QString, file);
    QFETCH(QSize, size);

    const QImage normal = QImage(resource(cat, file)).convertToFormat(QImage::Format_ARGB32);
    const QImage sharp = QImage(resource(cat, highDpiName(file))).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!normal.isNull());
    QVERIFY2(!sharp.isNull(), qPrintable(highDpiName(file)));
    QCOMPARE(sharp.size(), size * 2);

    // Same drawing: scaled down, the sharp picture covers what the normal one covers.
    const QImage reduced = sharp.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double difference = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            difference += std::abs(qAlpha(reduced.pixel(x, y)) - qAlpha(normal.pixel(x, y)));
    difference /= size.width() * size.height();
    QVERIFY2(difference < 20.0, qPrintable(QString::number(difference)));
}

void TestDefaultSkin::resourcesMatchUse()
{
    // The style sheet may ask for pictures of its own; everything shipped is used by someone.
    QSet<QString> wanted;
    for (const Picture &p : codePictures)
        wanted << QString::fromLatin1(p.category) + QLatin1Char('/') + QString::fromLatin1(p.file);
    const QRegularExpression url(QStringLiteral("url\\(:/skin/([A-Za-z]+/[A-Za-z0-9_@.-]+\\.png)\\)"));
    auto it = url.globalMatch(m_styleSheet);
    int fromStyleSheet = 0;
    while (it.hasNext()) {
        wanted << it.next().captured(1);
        ++fromStyleSheet;
    }
    QVERIFY(fromStyleSheet > 0);

    QSet<QString> shipped;
    for (const QString &cat : QDir(QStringLiteral(":/skin")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString &file : QDir(QStringLiteral(":/skin/") + cat).entryList(QDir::Files)) {
            QVERIFY2(file.endsWith(QLatin1String(".png")), qPrintable(file));
            if (!file.endsWith(QLatin1String("@2x.png")))
                shipped << cat + QLatin1Char('/') + file;
            else
                QVERIFY2(QFile::exists(resource(cat, file.left(file.size() - 7) + QStringLiteral(".png"))),
                         qPrintable(file));
        }
    }
    for (const QString &file : wanted) {
        QVERIFY2(shipped.contains(file), qPrintable(QStringLiteral("missing: ") + file));
        QVERIFY2(QFile::exists(QStringLiteral(":/skin/") + highDpiName(file)), qPrintable(file));
    }
    for (const QString &file : shipped)
        QVERIFY2(wanted.contains(file), qPrintable(QStringLiteral("unused: ") + file));
}

void TestDefaultSkin::playMarkerCentred()
{
    // The timeline draws the marker 6 pixels left of the play time, at 12 x 20.
    const QImage marker = QImage(resource(category, QStringLiteral("playing-position.png")))
                              .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(marker.size(), QSize(12, 20));
    double weight = 0;
    double moment = 0;
    for (int y = 0; y < marker.height(); ++y) {
        for (int x = 0; x < marker.width(); ++x) {
            const int a = qAlpha(marker.pixel(x, y));
            weight += a;
            moment += a * (x + 0.5);
            // A mirror image, up to the rasteriser's rounding.
            QVERIFY(std::abs(a - qAlpha(marker.pixel(marker.width() - 1 - x, y))) <= 10);
        }
    }
    QVERIFY(weight > 0);
    QVERIFY(std::abs(moment / weight - 6.0) < 0.05);
    // The stem reaches down through the row's bars.
    QCOMPARE(qAlpha(marker.pixel(5, 18)), 255);
    QCOMPARE(qAlpha(marker.pixel(6, 18)), 255);
    QCOMPARE(qAlpha(marker.pixel(0, 18)), 0);
}

void TestDefaultSkin::styleSheetParses()
{
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    qApp->setStyleSheet(m_styleSheet);
    QWidget window;
    NvrTimeline probe(&window);
    probe.setObjectName(QStringLiteral("nvrTimeline"));
    QPushButton button(&window);
    button.setProperty("buttonType", QStringLiteral("typeToolBtn"));
    window.ensurePolished();
    qInstallMessageHandler(previous);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    QVERIFY(probe.tickMaskColor().isValid());

    // A broken sheet does show up here, so the check above means something.
    qInstallMessageHandler(collectWarnings);
    qApp->setStyleSheet(QStringLiteral("QWidget { color: red;"));
    QWidget broken;
    broken.ensurePolished();
    qInstallMessageHandler(previous);
    QVERIFY(!g_warnings.isEmpty());
    qApp->setStyleSheet(m_styleSheet);
}

void TestDefaultSkin::timelineColours()
{
    qApp->setStyleSheet(m_styleSheet);
    QFrame bar;
    bar.setObjectName(QStringLiteral("nvrTimelineBar"));
    bar.resize(800, 160);
    auto *timeline = new NvrTimeline(&bar);
    timeline->setObjectName(QStringLiteral("nvrTimeline"));
    timeline->setGeometry(0, 28, 800, 132); // under the control row, as in the control bar
    bar.ensurePolished();

    const char *const names[] = {"bkColor", "tickMaskColor", "headerBkColor", "headerTextColor",
                                 "pointedTimeColor", "dataGrooveBkColor"};
    for (const char *name : names) {
        const QColor color = timeline->property(name).value<QColor>();
        QVERIFY2(color.isValid(), name);
        QCOMPARE(color.alpha(), 255);
    }

    // The scale row has no background of its own: its labels stand on the bar.
    const QColor barColor = bar.grab().toImage().pixelColor(100, 10);
    QCOMPARE(barColor, controlBarColor);
    QCOMPARE(timeline->bkColor(), barColor);

    QVERIFY(contrast(timeline->headerTextColor(), timeline->headerBkColor()) >= 4.5);
    QVERIFY(contrast(timeline->tickMaskColor(), barColor) >= 4.5);
    QVERIFY(contrast(timeline->tickMaskColor(), timeline->dataGrooveBkColor()) >= 3.0);
    QVERIFY(contrast(timeline->pointedTimeColor(), barColor) >= 4.5);
    QVERIFY(contrast(timeline->pointedTimeColor(), timeline->dataGrooveBkColor()) >= 4.5);
    // Rows stand apart from the bar, and the header from its row.
    QVERIFY(timeline->dataGrooveBkColor() != barColor);
    QVERIFY(timeline->headerBkColor() != timeline->dataGrooveBkColor());
    // The record bars (alarm red, normal green) read on the groove.
    QVERIFY(contrast(QColor(255, 0, 0), timeline->dataGrooveBkColor()) >= 3.0);
    QVERIFY(contrast(QColor(0, 128, 0), timeline->dataGrooveBkColor()) >= 3.0);
}

void TestDefaultSkin::recordCardColours()
{
    qApp->setStyleSheet(m_styleSheet);
    // As the file list carries them: its delegate's hidden carrier, polished with the panel.
    NvrRecordList panel(nullptr);
    panel.ensurePolished();
    auto *colors = panel.findChild<NvrRecordDelegateColors *>();
    QVERIFY(colors);

    const char *const names[] = {"itemBkColor", "itemSelectedBkColor", "textColor", "selectTextColor",
                                 "itemBorderColor"};
    for (const char *name : names) {
        const QColor color = colors->property(name).value<QColor>();
        QVERIFY2(color.isValid(), name);
        QCOMPARE(color.alpha(), 255);
    }
    QVERIFY(contrast(colors->textColor(), colors->itemBkColor()) >= 4.5);
    QVERIFY(contrast(colors->selectTextColor(), colors->itemSelectedBkColor()) >= 4.5);
    QVERIFY(colors->itemSelectedBkColor() != colors->itemBkColor());
    // The frame and shadow set the card off the list around it and from its fill.
    QVERIFY(contrast(colors->itemBorderColor(), colors->itemBkColor()) >= 1.3);
}

void TestDefaultSkin::buttonStates_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("buttonType");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("expected");

    const QColor titleColor(0x2c, 0x32, 0x3a);
    const QColor hover(0x34, 0x3c, 0x46);
    const QColor iconHover(0x3a, 0x42, 0x4c);
    const QColor pressed(0x1f, 0x5a, 0x8c);
    QTest::newRow("tool, normal") << "nvrTimelineBar" << "typeToolBtn" << "normal" << controlBarColor;
    QTest::newRow("tool, hover") << "nvrTimelineBar" << "typeToolBtn" << "hover" << hover;
    QTest::newRow("tool, pressed") << "nvrTimelineBar" << "typeToolBtn" << "pressed" << pressed;
    QTest::newRow("tool, disabled") << "nvrTimelineBar" << "typeToolBtn" << "disabled" << controlBarColor;
    QTest::newRow("icon, normal") << "itemTitleFrame" << "typeIconBtn" << "normal" << titleColor;
    QTest::newRow("icon, hover") << "itemTitleFrame" << "typeIconBtn" << "hover" << iconHover;
    QTest::newRow("icon, pressed") << "itemTitleFrame" << "typeIconBtn" << "pressed" << pressed;
    QTest::newRow("icon, disabled") << "itemTitleFrame" << "typeIconBtn" << "disabled" << titleColor;
}

void TestDefaultSkin::buttonStates()
{
    QFETCH(QString, container);
    QFETCH(QString, buttonType);
    QFETCH(QString, state);
    QFETCH(QColor, expected);

    qApp->setStyleSheet(m_styleSheet);
    QFrame frame;
    frame.setObjectName(container);
    frame.resize(60, 40);
    auto *button = new QPushButton(&frame);
    button->setProperty("buttonType", buttonType);
    button->setIcon(QIcon(zelSkinMgr()->getPixmap(category, QStringLiteral("stop.png"), QSize(), -1, -1)));
    button->setIconSize(QSize(24, 24));
    button->setGeometry(10, 5, 27, 27);
    if (state == QLatin1String("pressed"))
        button->setDown(true);
    else if (state == QLatin1String("disabled"))
        button->setEnabled(false);
    frame.ensurePolished();

    QImage image = frame.grab().toImage();
    if (state == QLatin1String("hover")) {
        // Without a pointer on the offscreen screen the button never learns of a hover:
        // paint it through its style as it paints itself under the pointer.
        QStyleOptionButton option;
        option.initFrom(button);
        option.state |= QStyle::State_MouseOver | QStyle::State_Raised;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QPainter painter(&image);
        painter.translate(button->pos());
        button->style()->drawControl(QStyle::CE_PushButton, &option, &painter, button);
    }
    const qreal ratio = image.devicePixelRatio();
    auto colorAt = [&](int x, int y) { return image.pixelColor(qRound(x * ratio), qRound(y * ratio)); };
    // Inside the button, clear of its border and its glyph.
    QCOMPARE(colorAt(10 + 3, 5 + 13), expected);
    // The glyph itself is there, whatever the state (the toolkit draws the disabled one).
    const double minimum = state == QLatin1String("disabled") ? 1.5 : 3.0;
    QVERIFY(contrast(colorAt(10 + 13, 5 + 13), expected) >= minimum);
}

void TestDefaultSkin::searchDeviceButtonGetsPicture()
{
    qApp->setStyleSheet(m_styleSheet);
    QFrame title;
    title.setObjectName(QStringLiteral("itemTitleFrame"));
    auto *button = new QPushButton(&title);
    button->setObjectName(QStringLiteral("searchDeviceBtn"));
    button->setProperty("buttonType", QStringLiteral("typeIconBtn"));
    QVERIFY(button->icon().isNull());
    title.ensurePolished();
    QVERIFY(!button->icon().isNull());
    const QImage icon = button->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage expected = argb(QPixmap(resource(category, QStringLiteral("search.png"))));
    expected.setDevicePixelRatio(icon.devicePixelRatio());
    QCOMPARE(icon, expected);
}

void TestDefaultSkin::recordTypeBoxShowsWholeText_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QString();
    QTest::newRow("German") << QStringLiteral("de");
}

// Every record type, icon and text, fits the box as the left bar lays it out.
void TestDefaultSkin::recordTypeBoxShowsWholeText()
{
    QFETCH(QString, language);
    QTranslator translator;
    if (!language.isEmpty()) {
#ifdef ZEL_QM_DIR
        QVERIFY(translator.load(QStringLiteral("zelnvrplaypage_") + language, QStringLiteral(ZEL_QM_DIR)));
        QCoreApplication::installTranslator(&translator);
#else
        QSKIP("the translations are not built here (no Qt Linguist tools)");
#endif
    }
    qApp->setStyleSheet(m_styleSheet);
    // In a pane as the page's splitter gives it: the bar keeps to its greatest width there.
    QWidget pane;
    auto *layout = new QHBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *leftBar = new NvrLeftBar(nullptr);
    layout->addWidget(leftBar);
    layout->addStretch(1);
    pane.resize(600, 900);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    NvrLeftBar &bar = *leftBar;
    QVERIFY(bar.width() <= 275);
    auto *box = bar.findChild<QComboBox *>();
    QVERIFY(box);
    if (!language.isEmpty())
        QCOMPARE(box->itemText(1), QStringLiteral("Normal"));

    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = box->rect();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    const QFontMetrics metrics(box->font());
    for (int i = 0; i < box->count(); ++i) {
        const int needed = box->iconSize().width() + 4 + metrics.horizontalAdvance(box->itemText(i));
        QVERIFY2(field.width() >= needed, qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                                        .arg(box->itemText(i))
                                                        .arg(field.width())
                                                        .arg(needed)));
    }
    QVERIFY2(box->width() >= box->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(box->width()).arg(box->sizeHint().width())));
    // ... and the box with its label lies inside the left bar, which clips whatever is wider.
    const QLabel *label = nullptr;
    for (const QLabel *candidate : bar.findChildren<QLabel *>()) {
        if (candidate->text() == QCoreApplication::translate("NvrLeftBar", "Record Type:"))
            label = candidate;
    }
    const QWidget *row[] = {box, label};
    for (const QWidget *widget : row) {
        QVERIFY(widget);
        const QRect inBar(widget->mapTo(&bar, QPoint()), widget->size());
        QVERIFY2(bar.rect().contains(inBar),
                 qPrintable(QStringLiteral("%1 x %2 at %3 in a bar %4 wide")
                                .arg(inBar.width()).arg(inBar.height()).arg(inBar.left()).arg(bar.width())));
    }
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(TestDefaultSkin)
#include "tst_defaultskin.moc"
