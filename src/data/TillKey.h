#pragma once

#include "support/Text.h"

#include <QHashFunctions>
#include <QString>

namespace tamrik {

// Identity of a till: Ik_Ku_Id and the trimmed Ik_Kassenummer. SQL Server's
// fixed-width char(n) columns pad the till number with blanks, so the same
// till may come with and without them.
struct TillKey {
    int kuId = 0;
    QString kassenummer;  // trimmed

    static TillKey of(int kuId, const QString& kassenummer) { return {kuId, text::trimmed(kassenummer)}; }
    bool operator==(const TillKey&) const = default;
};

inline size_t qHash(const TillKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.kuId, key.kassenummer);
}

}  // namespace tamrik
