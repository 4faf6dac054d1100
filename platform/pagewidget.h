#pragma once

#include "iclientuielement.h"

#include <QFrame>

// Base of the client's pages: a frame that is driven through the element interface.
class PageWidget : public QFrame, public IClientUiElement
{
    Q_OBJECT
    Q_INTERFACES(IClientUiElement)

public:
    explicit PageWidget(QWidget *parent);

    virtual ZEL::_PageData pageData() const;
};
