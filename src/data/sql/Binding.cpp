/*
 * Prepares values for QSqlQuery binding: a null QString or QByteArray inside a non-null QVariant
 * becomes an empty one, a null QVariant passes through as NULL, and other types pass unchanged.
 */
#include "data/sql/Binding.h"

#include <QByteArray>

namespace tamrik::sql {

QVariant bindableValue(const QVariant& value) {
    if (value.isNull()) return value;
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return bytes.isNull() ? QVariant(QByteArray("")) : value;
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return text.isNull() ? QVariant(QString(QLatin1String(""))) : value;
    }
    return value;
}

void bindNamedParameters(QSqlQuery& query, const QVariantMap& parameters) {
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        // Both "id" and ":id" bind the placeholder :id.
        const QString name = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        query.bindValue(name, bindableValue(it.value()));
    }
}

}  // namespace tamrik::sql
