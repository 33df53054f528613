/*
 * Implements the three version-information calls from the file's own bytes: each call opens the
 * file, finds its version data with locateVersionData and, when copying, checks the bytes form a
 * VS_VERSIONINFO block first.
 */
#include "support/verinfo/VersionApi.h"

#include "support/verinfo/LittleEndian.h"
#include "support/verinfo/VersionBlock.h"
#include "support/verinfo/VersionDataLocation.h"

#include <QFile>
#include <algorithm>

namespace tamrik::verinfo {

namespace {

// The whole file, mapped when possible (a program file can be large), read
// otherwise. The view stays valid while the object lives.
class FileBytes {
public:
    explicit FileBytes(const QString& fileName) : file_(fileName) {
        // An unopenable or empty file leaves bytes_ empty, which no locator accepts.
        if (!file_.open(QIODevice::ReadOnly) || file_.size() == 0) return;
        if (uchar* mapped = file_.map(0, file_.size())) {
            bytes_ = QByteArrayView(mapped, file_.size());
        } else {
            copy_ = file_.readAll();
            bytes_ = copy_;
        }
    }

    QByteArrayView bytes() const { return bytes_; }

private:
    QFile file_;  // unmaps on destruction
    QByteArray copy_;
    QByteArrayView bytes_;
};

}  // namespace

quint32 getFileVersionInfoSize(const QString& fileName, quint32& handle) {
    handle = 0;
    const FileBytes file(fileName);
    const auto location = locateVersionData(file.bytes());
    if (!location) return 0;
    // Clamped to kMaxVersionDataSize: a location declaring 0x20000 bytes reports 0x10000.
    return quint32(std::min<std::uint64_t>(location->size, kMaxVersionDataSize));
}

bool getFileVersionInfo(const QString& fileName, quint32 /*handle*/, quint32 size, QByteArray& buffer) {
    const FileBytes file(fileName);
    const auto location = locateVersionData(file.bytes());
    if (!location || size == 0 || size > location->size) return false;
    const auto data = slice(file.bytes(), location->offset, size);
    if (!data || !VersionBlock::parse(*data)) return false;
    // The buffer only grows; bytes past size in a larger buffer keep their old contents.
    if (buffer.size() < qsizetype(size)) buffer.resize(size);
    std::copy(data->begin(), data->end(), buffer.begin());
    return true;
}

std::optional<QByteArrayView> verQueryValue(QByteArrayView buffer, QStringView path) {
    // The buffer is parsed anew on each query; nothing is kept between calls.
    const auto block = VersionBlock::parse(buffer);
    if (!block) return std::nullopt;
    return block->query(path);
}

}  // namespace tamrik::verinfo
