#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <deque>
#include <vector>

namespace tamrik {

// Hands out one shared QString per distinct text: a fleet's 400,000 rows
// spell a few hundred section and setting names and, mostly, the same
// values, and each row holding a copy of its own would cost an allocation
// and some 60 bytes a row.
//
// Asked once per row, so the lookup is a flat table probed in place with a
// cheap hash of the text, the hash kept beside each entry.
class TextInterner {
public:
    // The shared string equal to `text`, made on first sight. It stays where
    // it is for the interner's lifetime.
    const QString& intern(QStringView text);
    std::size_t size() const { return texts_.size(); }

private:
    struct Slot {
        quint64 hash = 0;
        const QString* text = nullptr;  // null: the slot is free
    };
    void grow();

    std::deque<QString> texts_;  // a deque: handed-out strings never move
    std::vector<Slot> slots_;    // a power of two long, at most half full
};

}  // namespace tamrik
