#pragma once

#include "rowdrawer.h"

// The top row: the time under the pointer.
class PointerTimeDrawer : public RowDrawer
{
public:
    PointerTimeDrawer();
    ~PointerTimeDrawer() override;
    void draw(NvrTimeline *timeline, QPainter *painter) override;
};
