#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <unordered_set>

namespace tamrik {

// Hands out one shared QString per distinct text: a fleet's 400,000 rows
// spell a few hundred section and setting names, and each row holding a copy
// of its own would cost an allocation and some 60 bytes a row.
class TextInterner {
public:
    // The shared string equal to `text`, made on first sight.
    const QString& intern(QStringView text);
    std::size_t size() const { return texts_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(QStringView text) const noexcept { return qHash(text); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
    };
    std::unordered_set<QString, Hash, Equal> texts_;
};

}  // namespace tamrik
