#include "data/SettingsFileBytes.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>

#include "support/Error.h"
#include "support/Text.h"

namespace tamrik {

namespace {

QStringEncoder encoderFor(const QString& codePage) {
    QStringEncoder encoder(codePage.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) throw Error(QStringLiteral("Ukjent tegnsett: %1").arg(codePage));
    return encoder;
}

QStringDecoder decoderFor(const QString& codePage) {
    QStringDecoder decoder(codePage.toLatin1().constData());
    if (!decoder.isValid()) throw Error(QStringLiteral("Ukjent tegnsett: %1").arg(codePage));
    return decoder;
}

// The first character of `line` that the code page cannot hold.
QString firstUnencodable(const QString& line, const QString& codePage) {
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype length = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const QString character = line.mid(i, length);
        QStringEncoder encoder = encoderFor(codePage);
        (void)QByteArray(encoder.encode(character));
        if (encoder.hasError()) return character;
        i += length;
    }
    return {};
}

[[noreturn]] void throwUnencodable(const QString& section, const QString& line, const QString& codePage) {
    const QString character = firstUnencodable(line, codePage);
    const QString trimmedLine = text::trimmed(line);
    if (trimmedLine.startsWith(QLatin1Char('['))) {
        throw Error(
            QStringLiteral("Seksjonen %1 kan ikke skrives i tegnsettet %2: tegnet \"%3\" finnes ikke der")
                .arg(trimmedLine, codePage, character));
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals >= 0) {
        throw Error(QStringLiteral("Innstillingen %1 i seksjonen [%2] kan ikke skrives i tegnsettet %3: "
                                   "tegnet \"%4\" finnes ikke der")
                        .arg(text::trimmed(line.left(equals)), section, codePage, character));
    }
    throw Error(QStringLiteral("En linje i seksjonen [%1] kan ikke skrives i tegnsettet %2: "
                               "tegnet \"%3\" finnes ikke der")
                    .arg(section, codePage, character));
}

QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines << text.mid(start, i - start).toString();
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < size) lines << text.mid(start).toString();
    return lines;
}

}  // namespace

bool SettingsFileBytes::isUtf8(const QString& codePage) {
    return codePage.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
           codePage.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

QByteArray SettingsFileBytes::encode(const QStringList& lines, const QString& codePage) {
    QStringEncoder encoder = encoderFor(codePage);
    QByteArray bytes;
    if (isUtf8(codePage)) bytes.append("\xEF\xBB\xBF");
    QString section;
    for (const QString& line : lines) {
        bytes.append(QByteArray(encoder.encode(line)));
        if (encoder.hasError()) throwUnencodable(section, line, codePage);
        bytes.append("\r\n");
        const QString t = text::trimmed(line);
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype close = t.indexOf(QLatin1Char(']'));
            section = close > 0 ? t.mid(1, close - 1) : t.mid(1);
        }
    }
    return bytes;
}

QStringList SettingsFileBytes::decode(const QByteArray& bytes, const QString& codePage) {
    return decodeChecked(bytes, codePage).lines;
}

QString SettingsFileBytes::codePageLabel(const QString& codePage) {
    if (isUtf8(codePage)) return QStringLiteral("kodeside 65001");
    for (const char* prefix : {"windows-", "cp"})
        if (codePage.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return QStringLiteral("kodeside ") + codePage.mid(qsizetype(qstrlen(prefix)));
    return QStringLiteral("kodeside ") + codePage;
}

QString SettingsFileBytes::Reading::problem() const {
    if (clean()) return {};
    return QStringLiteral("kan ikke leses som %1: linje %2").arg(encoding).arg(firstUnreadLine);
}

namespace {

// A character a single-byte page gives for a byte it leaves undefined: the
// C1 control of the same number. The Windows pages give printable
// characters for every byte they define above 0x7F.
bool undefinedInPage(QChar c) { return c.unicode() >= 0x80 && c.unicode() <= 0x9F; }

struct TextRead {
    QString text;
    bool failed = false;
};

TextRead readAll(QStringDecoder& decoder, QByteArrayView bytes, bool singleBytePage) {
    TextRead r;
    r.text = decoder.decode(bytes);
    r.failed = decoder.hasError() ||
               (singleBytePage && std::any_of(r.text.cbegin(), r.text.cend(), undefinedInPage));
    return r;
}

// The first line (1-based) whose bytes do not read cleanly. Line ends are the
// bytes CR and LF in every encoding read this way but UTF-16, whose lines are
// found in the text instead.
int firstUnreadLine(QByteArrayView bytes, const std::function<QStringDecoder()>& decoderOf,
                    bool singleBytePage, bool utf16, const QString& text) {
    if (utf16) {
        const qsizetype bad = text.indexOf(QChar(QChar::ReplacementCharacter));
        return bad < 0 ? 1 : int(splitLines(QStringView(text).left(bad + 1)).size());
    }
    int line = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        const bool end = i == bytes.size() || bytes[i] == '\r' || bytes[i] == '\n';
        if (!end) continue;
        QStringDecoder decoder = decoderOf();
        if (readAll(decoder, bytes.sliced(start, i - start), singleBytePage).failed) return line;
        if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
        ++line;
    }
    return line;
}

}  // namespace

namespace {

// --- Reading straight from the bytes ------------------------------------------
//
// Where every line end is the byte CR or LF and every other character stands
// on bytes of its own line, each line is read from its bytes into its own
// string: no copy of the whole text, no second pass to split it. The answer
// is the codec's to the character; where the bytes could read otherwise
// (bytes that do not read, a mark inside the text) the codec reads them.

struct LineEnd {
    const char* at;  // the CR or LF, or the end of the bytes
    bool ascii;      // every byte before it is below 0x80
    bool c1;         // some byte before it is in 0x80-0x9F
};

// Eight bytes at a time: a settings file is mostly long runs of ASCII.
LineEnd scanToLineEnd(const char* p, const char* const end) {
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    // Flags the bytes of `word` that are zero, and maybe some above the first.
    const auto zeroBytes = [](quint64 word) { return (word - ones) & ~word & highs; };
    quint64 high = 0;
    quint64 c1 = 0;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        word = qFromLittleEndian(word);
        // The lowest flagged byte is the first CR or LF in the word.
        const quint64 found = zeroBytes(word ^ (ones * '\r')) | zeroBytes(word ^ (ones * '\n'));
        const int before = found == 0 ? 8 : std::countr_zero(found) / 8;
        const quint64 kept = before == 8 ? ~0ull : (1ull << (8 * before)) - 1;
        high |= word & kept & highs;
        // A byte is in 0x80-0x9F when its top three bits are 100.
        c1 |= zeroBytes(((word & (ones * 0xE0)) ^ highs) | ~kept);
        if (found != 0) return {p + before, high == 0, c1 != 0};
    }
    for (; p < end && *p != '\r' && *p != '\n'; ++p) {
        high |= uchar(*p) & 0x80u;
        c1 |= (uchar(*p) & 0xE0u) == 0x80u;
    }
    return {p, high == 0, c1 != 0};
}

// Calls `take(bytesOfLine, lineEnd, lineNumber)` for each line of `bytes`,
// split as splitLines splits text.
template <typename Take>
void forEachLineOfBytes(QByteArrayView bytes, Take take) {
    const char* const end = bytes.data() + bytes.size();
    const char* start = bytes.data();
    int number = 1;
    while (start < end) {
        const LineEnd line = scanToLineEnd(start, end);
        take(QByteArrayView(start, line.at), line, number++);
        if (line.at == end) break;
        start = line.at + 1;
        if (*line.at == '\r' && start < end && *start == '\n') ++start;
    }
}

QByteArrayView upToNul(QByteArrayView body) {
    const qsizetype nul = body.indexOf('\0');
    return nul < 0 ? body : body.first(nul);
}

// A single-byte page as a table, taken from the codec itself: each byte's
// character, and whether the page leaves the byte undefined.
struct ByteTable {
    char16_t character[256];
    bool undefined[256];
    // Every byte but 0x80-0x9F is the character of the same number, as in
    // windows-1252: a line without those bytes reads as Latin-1.
    bool latin1Elsewhere = true;
};

// The page's table when every byte is one character of its own and NUL, CR
// and LF are only themselves; nothing when the page is not built that way.
std::optional<ByteTable> byteTableOf(const QString& codePage) {
    QStringDecoder decoder(codePage.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) return std::nullopt;
    char everyByte[256];
    for (int b = 0; b < 256; ++b) everyByte[b] = char(b);
    const QString text = decoder.decode(QByteArrayView(everyByte, 256));
    if (decoder.hasError() || text.size() != 256) return std::nullopt;
    ByteTable table;
    for (int b = 0; b < 256; ++b) {
        const char16_t c = text[b].unicode();
        const auto special = [](int u) { return u == 0 || u == '\r' || u == '\n'; };
        if ((special(b) || special(c)) && c != b) return std::nullopt;
        table.character[b] = c;
        table.undefined[b] = undefinedInPage(QChar(c));
        if ((b < 0x80 || b > 0x9F) && c != b) table.latin1Elsewhere = false;
    }
    return table;
}

// Where the lines read go: a string of their own each.
class LineList {
public:
    explicit LineList(QStringList& lines) : lines_(lines) {}
    void latin1(QByteArrayView bytes) { lines_.push_back(QString::fromLatin1(bytes)); }
    void text(QString&& line) { lines_.push_back(std::move(line)); }
    // Room for a line of `length` characters, to be filled in.
    char16_t* room(qsizetype length) {
        lines_.push_back(QString(length, Qt::Uninitialized));
        return reinterpret_cast<char16_t*>(lines_.back().data());
    }

private:
    QStringList& lines_;
};

// Or one block, each line's end noted: a single-byte page or UTF-8 never has
// more characters than bytes, so the block never grows as it is filled.
class LineBlock {
public:
    explicit LineBlock(qsizetype bytes) { text_.reserve(bytes); }
    void latin1(QByteArrayView bytes) {
        text_.append(QLatin1String(bytes.data(), bytes.size()));
        ends_.push_back(text_.size());
    }
    void text(QString&& line) {
        text_.append(line);
        ends_.push_back(text_.size());
    }
    char16_t* room(qsizetype length) {
        const qsizetype start = text_.size();
        text_.resize(start + length);
        ends_.push_back(text_.size());
        return reinterpret_cast<char16_t*>(text_.data()) + start;
    }
    PackedLines packed() && { return PackedLines(std::move(text_), std::move(ends_)); }

private:
    QString text_;
    QList<qsizetype> ends_;
};

template <typename Lines>
void readByTable(QByteArrayView body, const ByteTable& table, Lines& lines, int& firstUnreadLine) {
    forEachLineOfBytes(upToNul(body), [&](QByteArrayView bytes, const LineEnd& end, int number) {
        if (table.latin1Elsewhere && !end.c1) {
            lines.latin1(bytes);
            return;
        }
        char16_t* out = lines.room(bytes.size());
        bool unread = false;
        for (const char byte : bytes) {
            const auto b = uchar(byte);
            *out++ = table.character[b];
            unread |= table.undefined[b];
        }
        if (unread && firstUnreadLine == 0) firstUnreadLine = number;
    });
}

// UTF-8 that reads cleanly, line by line; false when some line does not (or
// holds a replacement character or starts with a mark, which the codec may
// read differently as part of the whole text), leaving `lines` unfinished.
template <typename Lines>
bool readCleanUtf8(QByteArrayView body, Lines& lines) {
    bool clean = true;
    forEachLineOfBytes(upToNul(body), [&](QByteArrayView bytes, const LineEnd& end, int) {
        if (!clean) return;
        if (end.ascii) {
            lines.latin1(bytes);
            return;
        }
        QString line = QString::fromUtf8(bytes);
        clean = !bytes.startsWith("\xEF\xBB\xBF") && !line.contains(QChar(QChar::ReplacementCharacter));
        lines.text(std::move(line));
    });
    return clean;
}

// Reads `bytes` straight into `lines`; false when the codec must read them.
template <typename Lines>
bool readStraight(const QByteArray& bytes, const QString& codePage, Lines& lines,
                  SettingsFileBytes::Reading& reading) {
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (marked || (SettingsFileBytes::isUtf8(codePage) && !utf16)) {
        reading.encoding =
            marked ? QStringLiteral("UTF-8 (merket)") : SettingsFileBytes::codePageLabel(codePage);
        return readCleanUtf8(QByteArrayView(bytes).sliced(marked ? 3 : 0), lines);
    }
    if (utf16) return false;
    const std::optional<ByteTable> table = byteTableOf(codePage);
    if (!table) return false;
    reading.encoding = SettingsFileBytes::codePageLabel(codePage);
    readByTable(bytes, *table, lines, reading.firstUnreadLine);
    return true;
}

}  // namespace

SettingsFileBytes::Decoded SettingsFileBytes::decodeChecked(const QByteArray& bytes,
                                                            const QString& codePage) {
    Decoded decoded;
    LineList lines(decoded.lines);
    if (readStraight(bytes, codePage, lines, decoded)) return decoded;
    return decodeCheckedByCodec(bytes, codePage);
}

SettingsFileBytes::DecodedPacked SettingsFileBytes::decodePacked(const QByteArray& bytes,
                                                                 const QString& codePage) {
    DecodedPacked decoded;
    LineBlock block(bytes.size());
    if (readStraight(bytes, codePage, block, decoded)) {
        decoded.lines = std::move(block).packed();
        return decoded;
    }
    Decoded byCodec = decodeCheckedByCodec(bytes, codePage);
    decoded.firstUnreadLine = byCodec.firstUnreadLine;
    decoded.encoding = byCodec.encoding;
    decoded.lines = PackedLines(byCodec.lines);
    return decoded;
}

SettingsFileBytes::Decoded SettingsFileBytes::decodeCheckedByCodec(const QByteArray& bytes,
                                                                   const QString& codePage) {
    Decoded decoded;
    QByteArrayView body = bytes;
    std::function<QStringDecoder()> decoderOf;
    bool singleBytePage = false;
    bool utf16 = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
        decoded.encoding = QStringLiteral("UTF-8 (merket)");
        decoderOf = [] { return QStringDecoder(QStringConverter::Utf8); };
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        body = body.sliced(2);
        utf16 = true;
        decoded.encoding = little ? QStringLiteral("UTF-16LE (merket)") : QStringLiteral("UTF-16BE (merket)");
        decoderOf = [little] {
            return QStringDecoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        };
    } else {
        decoded.encoding = codePageLabel(codePage);
        singleBytePage = !isUtf8(codePage);
        decoderOf = [&codePage] { return decoderFor(codePage); };
    }
    QStringDecoder decoder = decoderOf();
    TextRead reading = readAll(decoder, body, singleBytePage);
    // Only the text up to a NUL counts, so only its bytes must read cleanly.
    const qsizetype nul = reading.text.indexOf(QChar(u'\0'));
    if (nul >= 0) {
        reading.text.truncate(nul);
        if (reading.failed && !utf16) {
            const qsizetype nulByte = body.indexOf('\0');
            QStringDecoder again = decoderOf();
            reading.failed = readAll(again, body.first(nulByte), singleBytePage).failed;
        }
    }
    if (reading.failed && utf16 && !reading.text.contains(QChar(QChar::ReplacementCharacter)))
        reading.failed = false;  // whatever did not read lies behind the NUL
    if (reading.failed) {
        const QByteArrayView read = nul >= 0 && !utf16 ? body.first(body.indexOf('\0')) : body;
        decoded.firstUnreadLine = firstUnreadLine(read, decoderOf, singleBytePage, utf16, reading.text);
    }
    decoded.lines = splitLines(reading.text);
    return decoded;
}

}  // namespace tamrik
