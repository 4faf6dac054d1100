#include "iclientuielement.h"

IClientUiElement::~IClientUiElement() = default;

void IClientUiElement::preSetTab() {}

void IClientUiElement::preSetState() {}

void IClientUiElement::setTab(ZEL::TabType tab)
{
    m_tab = tab;
}

void IClientUiElement::setState(ZEL::StateType state)
{
    m_state = state;
}

void IClientUiElement::setMode(ZEL::ModeType mode)
{
    m_mode = mode;
}

void *IClientUiElement::rightControl()
{
    return nullptr;
}

void *IClientUiElement::menu()
{
    return nullptr;
}
