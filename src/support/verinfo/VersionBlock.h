#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace tamrik::verinfo {

// A parsed VS_VERSIONINFO block: a tree of nodes, each with a UTF-16LE key,
// an optional value and children, every node aligned to 32 bits from the
// block start. The views point into the bytes given to parse(), which must
// outlive the block.
class VersionBlock {
public:
    // Nothing when the bytes are not a complete, well-formed block whose root
    // is "VS_VERSION_INFO"; every length and offset is checked first.
    static std::optional<VersionBlock> parse(QByteArrayView bytes);

    // Answers a path as the Windows version query does: "\" is the fixed
    // block, "\VarFileInfo\Translation" the translation table,
    // "\StringFileInfo\<lang><cp>\<key>" a string entry. Keys match without
    // regard to letter case. A text value ends at the node's end (its
    // terminating null included); nothing when the path does not exist.
    std::optional<QByteArrayView> query(QStringView path) const;

    // "\StringFileInfo\" + language and code page as 4 upper-case hexadecimal
    // digits each + "\" + key.
    static QString stringPath(quint16 language, quint16 codePage, QStringView key);

    // The size of the block, as its root declares it.
    qsizetype size() const { return size_; }

private:
    struct Node {
        QString key;
        QByteArrayView value;
        std::vector<Node> children;
    };
    static std::optional<Node> parseNode(QByteArrayView block, qsizetype offset, qsizetype end, int depth,
                                         qsizetype* nodeEnd);

    Node root_;
    qsizetype size_ = 0;
};

}  // namespace tamrik::verinfo
