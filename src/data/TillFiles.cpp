#include "data/TillFiles.h"

#include <QCryptographicHash>

namespace tamrik {

QByteArray fingerprintOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

FileStamps TillFiles::stamps() const {
    FileStamps stamps;
    if (published) stamps.published = fingerprintOf(published->bytes);
    if (waiting) stamps.waiting = fingerprintOf(waiting->bytes);
    return stamps;
}

}  // namespace tamrik
