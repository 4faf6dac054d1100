#pragma once

#include <QAbstractItemModel>

// The camera tree of the client: devices with their channels; channels can be dragged.
class VideoModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit VideoModel(QObject *parent = nullptr);
};

// The shared camera tree model.
VideoModel *zelVideoModel();
