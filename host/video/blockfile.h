#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <vector>

// A file read for its header: every read comes from whole blocks read once and kept, so
// that a parser's many small seeks and reads cost a few system calls, not two each.
class BlockFile : public QIODevice
{
    Q_OBJECT

public:
    explicit BlockFile(const QString &path, QObject *parent = nullptr);
    ~BlockFile() override;

    // Read-only; false with errorString() where the file cannot be opened.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct Block
    {
        qint64 index = -1;
        QByteArray bytes;
    };

    // The block holding offset, read where it is not kept; null on a read error.
    const Block *blockAt(qint64 offset);

    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    std::vector<Block> m_blocks; // the newest last
};
