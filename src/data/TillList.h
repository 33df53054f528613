#pragma once

#include "data/TillKey.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace tamrik {

// One till of the working till list: who it is and how to reach its database.
struct TillRow {
    int Ik_Ku_Id = 0;
    QString Ik_Avdelingsnummer;
    QString Ik_Kassenummer;
    QString Ku_Adresse1;
    QString Ikk_Server;
    QString Ikk_Database;
    QString Ikk_Brukernavn;
    QString Ikk_Passord;
    int Ikk_AutentiseringType = 0;
    std::optional<int> Ikk_Provider;  // may hold no value

    TillKey key() const { return TillKey::of(Ik_Ku_Id, Ik_Kassenummer); }

    // Department and till as named in messages: trimmed.
    QString departmentForMessages() const;
    QString tillForMessages() const;
};

// The working till list (memKasse): the tills the current fetch works on, in
// the order they were chosen, with a current till. Closed until the first
// fetch run empties it; every operation on a closed list fails.
//
// Each till (Ik_Ku_Id, trimmed Ik_Kassenummer) is held once: a second row for
// the same till is refused, so a fetch loop can never visit a till twice.
class TillList {
public:
    bool isOpen() const { return open_; }

    // Closes and reopens the list: open, no rows, walk past the end.
    void empty();

    // Appends and posts a row; returns false (and adds nothing) when the list
    // already holds that till. The new row becomes the current till.
    [[nodiscard]] bool append(const TillRow& row);

    // Walk.
    void first();
    void next();
    bool eof() const;

    int count() const;
    // Index of the current till, or -1 past the end; moveTo() returns to one.
    int position() const;
    void moveTo(int position);

    // The till at a position (0 to count() - 1), without moving.
    const TillRow& at(int position) const;

    // The current till. Fails on a closed list or past the end.
    const TillRow& current() const;

    // The first till with these department and till numbers (compared as
    // sameTillNumbers() does), without moving; null when there is none.
    const TillRow* find(const QString& avdelingsnummer, const QString& kassenummer) const;

    // Finds the till as find() does and makes it current.
    bool locate(const QString& avdelingsnummer, const QString& kassenummer);

    // True when the current till has these department and till numbers, by
    // the same comparison as locate().
    bool currentIs(const QString& avdelingsnummer, const QString& kassenummer) const;

private:
    void requireOpen() const;
    int indexOf(const QString& avdelingsnummer, const QString& kassenummer) const;

    bool open_ = false;
    std::vector<TillRow> rows_;
    int current_ = -1;
    QHash<quint64, std::vector<int>> byNumbers_;  // folded numbers -> rows, list order
    QHash<TillKey, int> byTill_;                  // till -> row
};

}  // namespace tamrik
