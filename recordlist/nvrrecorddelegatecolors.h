#pragma once

#include <QColor>
#include <QWidget>

// Hidden, empty widget that only carries the record card colours, so that the host's style
// sheet can set them (qproperty-...) like those of any widget.
class NvrRecordDelegateColors : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor itemBkColor READ itemBkColor WRITE setItemBkColor DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor itemSelectedBkColor READ itemSelectedBkColor WRITE setItemSelectedBkColor DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor selectTextColor READ selectTextColor WRITE setSelectTextColor DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QColor itemBorderColor READ itemBorderColor WRITE setItemBorderColor DESIGNABLE true SCRIPTABLE true STORED true)

public:
    explicit NvrRecordDelegateColors(QWidget *parent);

    QColor itemBkColor() const { return m_itemBkColor; }
    void setItemBkColor(const QColor &color) { m_itemBkColor = color; }
    QColor itemSelectedBkColor() const { return m_itemSelectedBkColor; }
    void setItemSelectedBkColor(const QColor &color) { m_itemSelectedBkColor = color; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color) { m_textColor = color; }
    QColor selectTextColor() const { return m_selectTextColor; }
    void setSelectTextColor(const QColor &color) { m_selectTextColor = color; }
    QColor itemBorderColor() const { return m_itemBorderColor; }
    void setItemBorderColor(const QColor &color) { m_itemBorderColor = color; }

private:
    // No defaults of our own: the values come from the style sheet alone.
    QColor m_itemBkColor;
    QColor m_itemSelectedBkColor;
    QColor m_textColor;
    QColor m_selectTextColor;
    QColor m_itemBorderColor;
};
