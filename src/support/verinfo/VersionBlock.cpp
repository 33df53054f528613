/*
 * Parses a VS_VERSIONINFO block recursively into Nodes whose keys are copied and whose values are
 * views into the input. parseNode checks each node's declared length against its parent's end,
 * reads the null-terminated key, takes the value after 32-bit alignment and parses children up to
 * the node's end; parse demands the root key and records the size, and query walks the finished
 * tree by path.
 */
#include "support/verinfo/VersionBlock.h"

#include "support/verinfo/LittleEndian.h"

#include <QList>

namespace tamrik::verinfo {

namespace {

constexpr qsizetype kHeaderSize = 6;  // wLength, wValueLength, wType
constexpr quint16 kTextType = 1;
// A real block nests four levels (root, StringFileInfo, table, string); a
// little room for producers that add one, and a firm stop for crafted input.
constexpr int kMaxDepth = 6;

constexpr qsizetype align4(qsizetype offset) { return (offset + 3) & ~qsizetype(3); }

}  // namespace

std::optional<VersionBlock::Node> VersionBlock::parseNode(QByteArrayView block, qsizetype offset,
                                                          qsizetype end, int depth, qsizetype* nodeEnd) {
    if (depth > kMaxDepth) return std::nullopt;
    const auto length = readLE<quint16>(block, offset);
    const auto valueLength = readLE<quint16>(block, offset + 2);
    const auto type = readLE<quint16>(block, offset + 4);
    if (!length || !valueLength || !type) return std::nullopt;
    const qsizetype myEnd = offset + *length;
    // The header and at least the key's terminating null.
    if (*length < kHeaderSize + 2 || myEnd > end) return std::nullopt;

    Node node;
    qsizetype pos = offset + kHeaderSize;
    for (;;) {
        if (pos + 2 > myEnd) return std::nullopt;  // key without its terminating null
        // The dereference cannot fail: pos + 2 stays within myEnd, which was checked against end,
        // and end never exceeds the block's size.
        const char16_t c = *readLE<quint16>(block, pos);
        pos += 2;
        if (c == 0) break;
        node.key.append(QChar(c));
    }

    // For the root at offset 0, the 6-byte header and "VS_VERSION_INFO" with its null (32 bytes)
    // bring pos to 38, aligned to 40.
    const qsizetype valueStart = align4(pos);
    qsizetype valueEnd = valueStart;
    if (*valueLength > 0) {
        if (valueStart > myEnd) return std::nullopt;
        if (*type == kTextType) {
            // Counted in characters; some producers count bytes instead, so
            // a text value is cut at the node's end rather than refused.
            valueEnd = std::min<qsizetype>(valueStart + qsizetype(*valueLength) * 2, myEnd);
        } else {
            valueEnd = valueStart + *valueLength;
            if (valueEnd > myEnd) return std::nullopt;
        }
        node.value = block.sliced(valueStart, valueEnd - valueStart);
    }

    // Children start at the aligned end of the value; padding that carries the next start to or
    // past myEnd ends the loop.
    for (qsizetype child = align4(valueEnd); child < myEnd;) {
        qsizetype childEnd = 0;
        auto parsed = parseNode(block, child, myEnd, depth + 1, &childEnd);
        if (!parsed) return std::nullopt;
        node.children.push_back(std::move(*parsed));
        child = align4(childEnd);
    }
    *nodeEnd = myEnd;
    return node;
}

std::optional<VersionBlock> VersionBlock::parse(QByteArrayView bytes) {
    qsizetype end = 0;
    auto root = parseNode(bytes, 0, bytes.size(), 0, &end);
    if (!root || root->key != QLatin1String("VS_VERSION_INFO")) return std::nullopt;
    VersionBlock block;
    block.root_ = std::move(*root);
    block.size_ = end;
    return block;
}

std::optional<QByteArrayView> VersionBlock::query(QStringView path) const {
    const Node* node = &root_;
    for (QStringView part : path.split(u'\\', Qt::SkipEmptyParts)) {
        const Node* found = nullptr;
        for (const Node& child : node->children) {
            if (part.compare(child.key, Qt::CaseInsensitive) == 0) {
                found = &child;
                break;
            }
        }
        if (!found) return std::nullopt;
        node = found;
    }
    // A path naming a node without a value gives an empty view, not nothing; "\" splits into no
    // parts and so returns the root's value.
    return node->value;
}

QString VersionBlock::stringPath(quint16 language, quint16 codePage, QStringView key) {
    // Language 0x0414 with code page 0x04b0 gives "041404B0".
    const QString table = QStringLiteral("%1%2")
                              .arg(language, 4, 16, QLatin1Char('0'))
                              .arg(codePage, 4, 16, QLatin1Char('0'))
                              .toUpper();
    return QStringLiteral("\\StringFileInfo\\") + table + u'\\' + key.toString();
}

}  // namespace tamrik::verinfo
