#include "app/WindowMemory.h"

#include "ui/SettingsGrid.h"
#include "ui/SettingsGridColumns.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"

#include <QMainWindow>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace tamrik {

namespace {

const QString kGeometry = QStringLiteral("window/geometry");
const QString kGrouping = QStringLiteral("grid/grouping");
const QString kColumns = QStringLiteral("grid/columns");
const QString kWidths = QStringLiteral("grid/widths");
const QLatin1Char kSeparator(':');
const QLatin1String kDescending("desc");
constexpr int kNarrowest = 8;
constexpr int kWidest = 4000;

std::optional<SettingsField> fieldNamed(const QString& name) {
    for (const SettingsGridColumn& column : settingsGridColumns())
        if (name == QLatin1String(column.objectName)) return column.field;
    return std::nullopt;
}

QString nameOf(SettingsField field) {
    for (const SettingsGridColumn& column : settingsGridColumns())
        if (column.field == field) return QLatin1String(column.objectName);
    return {};
}

bool isShown(SettingsField field) {
    for (const SettingsGridColumn& column : settingsGridColumns())
        if (column.field == field) return column.shown;
    return false;
}

// "name" or "name:value".
std::pair<QString, QString> split(const QString& entry) {
    const qsizetype at = entry.indexOf(kSeparator);
    if (at < 0) return {entry.trimmed(), {}};
    return {entry.left(at).trimmed(), entry.mid(at + 1).trimmed()};
}

QList<OrderKey> readGrouping(const QStringList& entries) {
    QList<OrderKey> keys;
    for (const QString& entry : entries) {
        const auto [name, order] = split(entry);
        const auto field = fieldNamed(name);
        if (!field || !isShown(*field)) continue;
        if (std::any_of(keys.begin(), keys.end(), [&](const OrderKey& k) { return k.field == *field; }))
            continue;
        keys.append({*field, order == kDescending ? Qt::DescendingOrder : Qt::AscendingOrder});
    }
    return keys;
}

std::map<SettingsField, int> readWidths(const QStringList& entries) {
    std::map<SettingsField, int> widths;
    for (const QString& entry : entries) {
        const auto [name, value] = split(entry);
        bool ok = false;
        const int width = value.toInt(&ok);
        const auto field = fieldNamed(name);
        if (field && isShown(*field) && ok && width >= kNarrowest && width <= kWidest) widths[*field] = width;
    }
    return widths;
}

}  // namespace

WindowMemory::WindowMemory(QString file) : file_(std::move(file)) {}

QString WindowMemory::userFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/window.ini");
}

bool WindowMemory::restore(QMainWindow& window, SettingsGrid& grid) const {
    if (file_.isEmpty()) return false;
    const QSettings stored(file_, QSettings::IniFormat);
    if (stored.status() != QSettings::NoError) return false;

    if (stored.contains(kGrouping)) {
        // An empty list is a person's "Ingen gruppering"; a list of nothing
        // readable keeps the grouping the grid starts with.
        const QStringList entries = stored.value(kGrouping).toStringList();
        const QList<OrderKey> keys = readGrouping(entries);
        if (entries.isEmpty() || !keys.isEmpty()) grid.model().setGrouping(keys);
    }
    std::vector<SettingsField> order;
    for (const QString& name : stored.value(kColumns).toStringList())
        if (const auto field = fieldNamed(name.trimmed())) order.push_back(*field);
    grid.viewMain()->setColumnOrder(order);
    const auto widths = readWidths(stored.value(kWidths).toStringList());
    if (!widths.empty()) grid.viewMain()->setPersonWidths(widths);

    const QByteArray geometry = stored.value(kGeometry).toByteArray();
    return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

void WindowMemory::save(const QMainWindow& window, const SettingsGrid& grid) const {
    if (file_.isEmpty()) return;
    QSettings stored(file_, QSettings::IniFormat);
    stored.setValue(kGeometry, window.saveGeometry());

    QStringList grouping;
    for (const OrderKey& key : grid.model().groupKeys())
        grouping << nameOf(key.field) +
                        (key.order == Qt::DescendingOrder ? kSeparator + kDescending : QString());
    stored.setValue(kGrouping, grouping);

    QStringList columns;
    for (const SettingsField field : grid.viewMain()->columnOrder()) columns << nameOf(field);
    stored.setValue(kColumns, columns);

    QStringList widths;
    for (const auto& [field, width] : grid.viewMain()->personWidths())
        widths << nameOf(field) + kSeparator + QString::number(width);
    if (widths.isEmpty())
        stored.remove(kWidths);
    else
        stored.setValue(kWidths, widths);
    // A state that cannot be written is not worth a message at closing: the
    // next run starts as a first one.
    stored.sync();
}

}  // namespace tamrik
