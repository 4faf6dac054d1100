#pragma once

#include "zeltypes.h"

#include <QtPlugin>

// The element interface through which the client drives its pages and their parts.
// It remembers the tab, state and mode the client last gave it.
class IClientUiElement
{
public:
    virtual ~IClientUiElement();
    virtual void preSetTab();
    virtual void preSetState();
    virtual void setTab(ZEL::TabType tab);
    virtual void setState(ZEL::StateType state);
    virtual void setMode(ZEL::ModeType mode);
    virtual void init(ZEL::TabType tab, ZEL::StateType state, void *context) = 0;
    virtual void unInit(void *context) = 0;
    virtual void setNotify(const ZEL::_NOTIFY_PARAM *notify) = 0;
    virtual void setEvent(const __tagVxEventInfo *event, int, int) = 0;
    // The element's widget for the client's right-hand control area; none by default.
    virtual void *rightControl();
    virtual void *menu();

    qint32 tab() const { return m_tab; }
    qint32 state() const { return m_state; }
    qint32 mode() const { return m_mode; }

private:
    qint32 m_tab = ZEL::TabNone;
    qint32 m_state = ZEL::StateHidden;
    qint32 m_mode = ZEL::ModeNormal;
};

Q_DECLARE_INTERFACE(IClientUiElement, "IClientUiElement")
