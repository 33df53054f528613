#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace tamrik {

// Reads a sectioned key=value file ("[Section]" lines, "key=value" lines)
// by the rules of the Windows profile-string function, which the
// configuration and deploy files have always been read with:
// - section and key names match without regard to letter case; the first
//   matching key in file order wins;
// - a missing file, section or key gives the default;
// - blanks around a value are dropped, and a value enclosed in a pair of
//   double or single quotation marks loses them;
// - a value is cut to 2047 characters.
// The file is read once, in the constructor, and never written.
class ProfileReader {
public:
    static constexpr qsizetype kMaxValueLength = 2047;

    explicit ProfileReader(const QString& filePath);

    QString value(QStringView section, QStringView key, const QString& defaultValue = {}) const;

    // Decoding of the file's bytes: a byte-order mark decides; without one,
    // UTF-8 when the bytes are valid UTF-8, else Windows-1252.
    static QString decode(const QByteArray& bytes);

private:
    struct Entry {
        QString section;
        QString key;
        QString value;
    };
    std::vector<Entry> entries_;  // in file order
};

}  // namespace tamrik
