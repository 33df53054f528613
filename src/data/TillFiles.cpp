#include "data/TillFiles.h"

#include <QCryptographicHash>

namespace tamrik {

QByteArray fingerprintOf(const QByteArray& bytes) {
    // A collision-resistant hash, so a changed file never looks unchanged;
    // BLAKE2b is several times faster than SHA-256 without a CPU extension,
    // and every till's files are fingerprinted at each fetch and store.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256);
}

FileStamps TillFiles::stamps() const {
    FileStamps stamps;
    if (published) stamps.published = fingerprintOf(published->bytes);
    if (waiting) stamps.waiting = fingerprintOf(waiting->bytes);
    return stamps;
}

}  // namespace tamrik
