#pragma once

#include <QString>
#include <vector>

namespace tamrik {

// One till chosen in the till selection dialog.
struct TKasseItem {
    qint32 Ik_Ku_ID = -1;
    QString Avdnr;
    QString AvdNavn;
    QString Kassenr;
};

// The chosen tills, in the order they were added (the grid's row order).
class TKasseCollection {
public:
    // Adds a new item with its initial values and returns it for filling.
    TKasseItem& add() { return items_.emplace_back(); }
    void clear() { items_.clear(); }

    int count() const { return int(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    const TKasseItem& operator[](int index) const { return items_.at(size_t(index)); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<TKasseItem> items_;
};

}  // namespace tamrik
