#pragma once

#include <QByteArray>
#include <QStringList>

namespace tamrik {

// Leaves a new settings file for the current till of the working till list
// in its database (the till link implements it).
class TillFileStore {
public:
    virtual ~TillFileStore() = default;
    // The exact bytes that storing these lines leaves in the till database.
    // Throws when a character cannot be written.
    virtual QByteArray encode(const QStringList& lines) const = 0;
    // The code page our reader reads those bytes with.
    virtual QString codePage() const = 0;
    // Stores the bytes as the till's complete new settings file. Throws on failure.
    virtual void StoreSettingsFile(const QByteArray& bytes) = 0;
};

}  // namespace tamrik
