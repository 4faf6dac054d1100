#include "pagewidget.h"

PageWidget::PageWidget(QWidget *parent)
    : QFrame(parent)
{
}

ZEL::_PageData PageWidget::pageData() const
{
    return ZEL::_PageData();
}
