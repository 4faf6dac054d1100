#include "videomodel.h"

VideoModel::VideoModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}
