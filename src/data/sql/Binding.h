#pragma once

#include <QSqlQuery>
#include <QVariant>
#include <QVariantMap>

namespace tamrik::sql {

// A value as it must be bound so that the driver sees what we mean: a
// non-NULL but empty text or byte array stays empty (Qt would send a
// default-constructed one as NULL).
QVariant bindableValue(const QVariant& value);

// Binds named parameters; a key may be given with or without its ":".
void bindNamedParameters(QSqlQuery& query, const QVariantMap& parameters);

}  // namespace tamrik::sql
