#pragma once

#include <QToolBar>

class QCheckBox;
class QComboBox;
class QDate;
class QDateTime;
class QLabel;
class QTimeEdit;

// What a motion search from a window takes besides its regions: the sensitivity and the
// span (the searched day, or from..to on it). Shown while the window is in region mode.
class MotionSearchBar : public QToolBar
{
    Q_OBJECT

public:
    explicit MotionSearchBar(QWidget *parent = nullptr);

    void setCamera(const QString &camera, int regions);
    // 0 low, 1 medium, 2 high, as MotionDetector::Sensitivity.
    int sensitivity() const;
    // The span on day; false where from is not before to.
    bool span(const QDate &day, QDateTime *from, QDateTime *to) const;

signals:
    void startRequested();
    void clearRequested();
    void cancelRequested();

private slots:
    void onWholeDayToggled(bool wholeDay);

private:
    QLabel *m_hint;
    QComboBox *m_sensitivity;
    QCheckBox *m_wholeDay;
    QTimeEdit *m_from;
    QTimeEdit *m_to;
};
