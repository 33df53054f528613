#pragma once

#include <QByteArray>
#include <QStringList>

namespace tamrik {

// Leaves a new settings file for the current till of the working till list
// in its database (the till link implements it).
class TillFileStore {
public:
    virtual ~TillFileStore() = default;
    // Stores the lines as the till's complete new settings file and returns
    // the bytes stored, which the local copy repeats. Throws on failure.
    virtual QByteArray StoreSettingsFile(const QStringList& lines) = 0;
};

}  // namespace tamrik
