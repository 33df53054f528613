#pragma once

#include "workbench/SettingsRow.h"

#include <QMimeData>
#include <optional>

namespace tamrik {

// A grouped column dragged from the group-by panel, onto the headers or to
// another place of the panel.
class GridColumnMime {
public:
    static constexpr const char* kFromGroupPanel = "application/x-tamrik-grid-group";

    static QMimeData* make(const char* format, SettingsField field) {
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(format), QByteArray::number(int(field)));
        return mime;
    }
    static std::optional<SettingsField> read(const QMimeData* mime, const char* format) {
        if (mime == nullptr || !mime->hasFormat(QString::fromLatin1(format))) return std::nullopt;
        bool ok = false;
        const int value = mime->data(QString::fromLatin1(format)).toInt(&ok);
        if (!ok || value < int(SettingsField::RecId) || value > int(SettingsField::Endret))
            return std::nullopt;
        return SettingsField(value);
    }
};

}  // namespace tamrik
