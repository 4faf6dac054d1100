#include "nvrrecorddelegatecolors.h"

NvrRecordDelegateColors::NvrRecordDelegateColors(QWidget *parent)
    : QWidget(parent)
{
}
