#include "blockfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const qint64 kBlockBytes = 64 * 1024;
// A header's parts lie at both ends of a clip and in its middle: a few places at once.
const size_t kKeptBlocks = 16;

} // namespace

BlockFile::BlockFile(const QString &path, QObject *parent)
    : QIODevice(parent)
    , m_path(path)
{
}

BlockFile::~BlockFile()
{
    close();
}

bool BlockFile::open(OpenMode mode)
{
    if ((mode & ReadWrite) != ReadOnly) {
        setErrorString(QStringLiteral("%1: only reading is offered").arg(m_path));
        return false;
    }
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    }
    m_size = qint64(info.st_size);
    m_blocks.clear();
    // The device's own buffer would copy every byte once more.
    return QIODevice::open(ReadOnly | Unbuffered);
}

void BlockFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_blocks.clear();
    QIODevice::close();
}

const BlockFile::Block *BlockFile::blockAt(qint64 offset)
{
    const qint64 index = offset / kBlockBytes;
    const auto kept = std::find_if(m_blocks.begin(), m_blocks.end(), [index](const Block &block) { return block.index == index; });
    if (kept != m_blocks.end()) {
        std::rotate(kept, kept + 1, m_blocks.end());
        return &m_blocks.back();
    }
    Block block;
    block.index = index;
    block.bytes.resize(int(std::min(kBlockBytes, m_size - index * kBlockBytes)));
    qint64 got = 0;
    while (got < block.bytes.size()) {
        const ssize_t n = ::pread(m_fd, block.bytes.data() + got, size_t(block.bytes.size() - got), off_t(index * kBlockBytes + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
            return nullptr;
        }
        if (n == 0) {
            // Cut short since it was opened: what is there is read, the rest is missing.
            block.bytes.resize(int(got));
            setErrorString(QStringLiteral("the file is shorter than it was"));
            break;
        }
        got += n;
    }
    if (m_blocks.size() >= kKeptBlocks)
        m_blocks.erase(m_blocks.begin());
    m_blocks.push_back(std::move(block));
    return &m_blocks.back();
}

qint64 BlockFile::readData(char *data, qint64 maxSize)
{
    qint64 at = pos();
    qint64 copied = 0;
    while (copied < maxSize && at < m_size) {
        const Block *block = blockAt(at);
        if (!block)
            return copied > 0 ? copied : -1;
        const qint64 inBlock = at - block->index * kBlockBytes;
        if (inBlock >= block->bytes.size())
            break;
        const qint64 n = std::min(maxSize - copied, qint64(block->bytes.size()) - inBlock);
        std::memcpy(data + copied, block->bytes.constData() + inBlock, size_t(n));
        copied += n;
        at += n;
    }
    return copied;
}
