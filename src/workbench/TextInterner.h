#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <unordered_set>
#include <vector>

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
    std::unordered_set<QString, Hash, Equal> texts_;  // nodes: a handed-out string never moves
};

// Interns the texts of one file after another. The files of a fleet spell
// their names in much the same order, so each text is first compared with
// the one at its place in the file before, and looked up only when they
// differ: a plain comparison instead of a hash and a search.
class FileTextInterner {
public:
    explicit FileTextInterner(TextInterner& texts) : texts_(texts) {}

    void startFile() { at_ = 0; }
    // The shared string equal to `text`, the next text of the file.
    const QString& next(QStringView text);

private:
    TextInterner& texts_;
    std::vector<const QString*> lastFile_;  // the texts of the files before, by place
    std::size_t at_ = 0;
};

}  // namespace tamrik
