#pragma once

#include "iclientuielement.h"

#include <QColor>
#include <QDateTime>
#include <QMetaMethod>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

class PlayView;
class RecordMgr;
class RowDrawer;
class PointerTimeDrawer;
class TickMarksDrawer;
class ChannelDataDrawer;
class QPushButton;
class QTimer;
struct TimelinePaintState;

// The day-long time axis under the control row: a pointer row, a scale row and four
// window rows, each showing the recordings and play position of one video window.
class NvrTimeline : public QWidget, public IClientUiElement
{
    Q_OBJECT
    Q_INTERFACES(IClientUiElement)
    Q_PROPERTY(QColor bkColor READ bkColor WRITE setBkColor DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor tickMaskColor READ tickMaskColor WRITE setTickMaskColor DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor headerBkColor READ headerBkColor WRITE setHeaderBkColor DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor headerTextColor READ headerTextColor WRITE setHeaderTextColor DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor pointedTimeColor READ pointedTimeColor WRITE setPointedTimeColor DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor dataGrooveBkColor READ dataGrooveBkColor WRITE setDataGrooveBkColor DESIGNABLE true SCRIPTABLE true STORED true)

public:
    // Monotonic milliseconds; replaceable so tests control the timing of drags.
    using Clock = std::function<qint64()>;

    // Scale step per zoom level in milliseconds; the data area holds 12 steps.
    static constexpr int zoomStepTable[6] = {7200000, 3600000, 1800000, 900000, 600000, 300000};

    explicit NvrTimeline(QWidget *parent = nullptr);
    ~NvrTimeline() override;

    void init(ZEL::TabType tab, ZEL::StateType state, void *context) override;
    void unInit(void *context) override;
    void setNotify(const ZEL::_NOTIFY_PARAM *notify) override;
    void setEvent(const __tagVxEventInfo *event, int, int) override;

    void setWndCount(int count);
    void setSyncControl(bool on);
    unsigned int visibleStartTime() const;

    QDateTime timeAt(int x) const;
    void setClock(Clock clock);
    // What the row drawers paint from, as it stands now.
    TimelinePaintState paintState() const;

    int zoomLevel() const { return m_zoomLevel; }
    int msPerPixel() const { return m_msPerPixel; }
    int scrollOffset() const { return m_scrollOffset; }
    int maxScrollOffset() const { return m_maxScrollOffset; }
    int firstWndIndex() const { return m_firstWndIndex; }
    int selectedWndIndex() const { return m_selectedWndIndex; }
    int wndCount() const { return m_wndCount; }

    QColor bkColor() const { return m_bkColor; }
    void setBkColor(QColor color) { m_bkColor = color; }
    QColor tickMaskColor() const { return m_tickMaskColor; }
    void setTickMaskColor(QColor color) { m_tickMaskColor = color; }
    QColor headerBkColor() const { return m_headerBkColor; }
    void setHeaderBkColor(QColor color) { m_headerBkColor = color; }
    QColor headerTextColor() const { return m_headerTextColor; }
    void setHeaderTextColor(QColor color) { m_headerTextColor = color; }
    QColor pointedTimeColor() const { return m_pointedTimeColor; }
    void setPointedTimeColor(QColor color) { m_pointedTimeColor = color; }
    QColor dataGrooveBkColor() const { return m_dataGrooveBkColor; }
    void setDataGrooveBkColor(QColor color) { m_dataGrooveBkColor = color; }

signals:
    void selectedWndIndexChanged(int index);

public slots:
    void setSelectedWndIndex(int index);

protected slots:
    void onZoomInBtnClicked();
    void onZoomOutBtnClicked();
    void onMoveLeftBtnClicked();
    void onMoveRightBtnClicked();
    void onRowUpBtnClicked();
    void onRowDownBtnClicked();
    void onTimerPlay();
    void onRecordDataChangeded(const QDateTime *st = nullptr, const QDateTime *et = nullptr);
    void onTimerInertia();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What moved the view: the scale or the width (the time at the left end stays), or a
    // scroll or a new day (the pixel offset is given).
    enum class ViewChange { ScaleOrWidth, Scroll };

    void createDrawers();
    void deleteDrawers();
    void createButtons();
    void layoutRows();
    void layoutButtons();
    void updateScale();
    qint64 dayLengthMs() const;
    void updateScrollRange();
    void rebuildView(ViewChange change, int offset = 0);
    void updateButtons();
    void setDay(const QDateTime &day);
    void setZoomLevel(int level);
    void scrollTo(int offset);
    void startInertia();
    void seekTo(const QDateTime &time);
    void findMarkLookups();
    // The record manager's method of that signature returning QVector<qint64>; invalid
    // where it has not both the method and the change signal.
    QMetaMethod findTimesMethod(const char *method, const char *changed) const;
    int rowAt(const QPoint &pos) const;
    QPushButton *createButton(const QString &toolTip, const QString &file, int size);

    QPushButton *zoomInBtn = nullptr;
    QPushButton *zoomOutBtn = nullptr;
    QPushButton *moveLeftBtn = nullptr;
    QPushButton *moveRightBtn = nullptr;
    QPushButton *rowUpBtn = nullptr;
    QPushButton *rowDownBtn = nullptr;
    PlayView *playView = nullptr;
    RecordMgr *recordMgr = nullptr;
    // bookmarkTimes(QString,QDate) of a record manager that offers it; else invalid.
    QMetaMethod bookmarkTimes;
    // motionHits(QString,QDate) of a record manager that offers it; else invalid.
    QMetaMethod motionHits;
    QTimer *playTimer = nullptr;
    std::vector<RowDrawer *> drawers;
    int m_firstWndIndex = 0;
    int m_selectedWndIndex = -1;
    int m_wndCount = 4;
    int m_maxScrollOffset = 0;
    int m_scrollOffset = 0;
    QPoint mousePos = QPoint(0, 0);
    QPoint dragPos = QPoint(0, 0);
    bool pressed = false;
    int inertiaSpeed = 0;
    int inertiaDeceleration = 1;
    quint32 pressClock = 0;
    int dragDistance = 0;
    QTimer *inertiaTimer = nullptr;
    int hoverRow = -1;
    int m_msPerPixel = 1;
    bool syncControl = false;
    QDateTime dayStart;
    QDateTime viewStart;
    int m_zoomLevel = 0;
    QPixmap playingPositionPixmap;
    QPixmap selectFlagPixmap;
    QColor m_bkColor;
    QColor m_tickMaskColor;
    QColor m_headerBkColor;
    QColor m_headerTextColor;
    QColor m_pointedTimeColor;
    QColor m_dataGrooveBkColor;
    Clock clock;
};
