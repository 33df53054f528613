#include "ui/SettingsCompareTable.h"

#include "ui/FileCompareTable.h"
#include "workbench/SeenSettings.h"

#include <QHeaderView>

namespace tamrik {

namespace {

enum Column { Section, Name, Now, Next, Change, ColumnCount };

QTableWidgetItem* readOnlyItem(const QString& text, const QColor& background = {}) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (background.isValid()) item->setBackground(background);
    return item;
}

}  // namespace

const QColor& SettingsCompareTable::changedColour() {
    static const QColor colour(255, 240, 200);
    return colour;
}

SettingsCompareTable::SettingsCompareTable(QWidget* parent) : QTableWidget(0, ColumnCount, parent) {
    setHorizontalHeaderLabels({QStringLiteral("Seksjon"), QStringLiteral("Innstilling"), QStringLiteral("Nå"),
                               QStringLiteral("Ny verdi"), QStringLiteral("Endring")});
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionResizeMode(Now, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(Next, QHeaderView::Stretch);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void SettingsCompareTable::showChanges(const QStringList& current, const QStringList& next) {
    const SeenSettings now = SeenSettings::ofFile(current);
    const SeenSettings then = SeenSettings::ofFile(next);
    struct Row {
        QString section, name, now, next, change;
        QColor colour;
    };
    std::vector<Row> rows;
    for (const SeenSettings::Setting& s : then.settings()) {
        const SeenSettings::Setting* before = now.find(s.section, s.name);
        if (!before)
            rows.push_back({s.section,
                            s.name,
                            {},
                            s.value,
                            QStringLiteral("lagt til"),
                            FileCompareTable::addedColour()});
        else if (before->value != s.value)
            rows.push_back(
                {s.section, s.name, before->value, s.value, QStringLiteral("endret"), changedColour()});
    }
    for (const SeenSettings::Setting& s : now.settings())
        if (!then.find(s.section, s.name))
            rows.push_back({s.section,
                            s.name,
                            s.value,
                            {},
                            QStringLiteral("fjernet"),
                            FileCompareTable::removedColour()});
    if (rows.empty()) return showNote(QStringLiteral("Ingen endring i det kassen leser."));

    clearSpans();
    setRowCount(0);
    setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const Row& row = rows[size_t(r)];
        setItem(r, Section, readOnlyItem(row.section, row.colour));
        setItem(r, Name, readOnlyItem(row.name, row.colour));
        setItem(r, Now, readOnlyItem(row.now, row.colour));
        setItem(r, Next, readOnlyItem(row.next, row.colour));
        setItem(r, Change, readOnlyItem(row.change, row.colour));
    }
}

void SettingsCompareTable::showNote(const QString& note) {
    clearSpans();
    setRowCount(0);
    if (note.isEmpty()) return;
    setRowCount(1);
    setItem(0, 0, readOnlyItem(note));
    setSpan(0, 0, 1, ColumnCount);
}

}  // namespace tamrik
