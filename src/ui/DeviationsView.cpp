/*
 * Shows the fleet's setting deviations as a two-level tree: a row per setting with how many tills
 * have it, and under it a row per distinct value plus a "(mangler)" row for tills lacking it. Each
 * row stores the setting's index and a value index as item data, which activate reads back to ask
 * for a row filter for the settings grid. The tree is rebuilt from deviationsOfFetchedTills
 * whenever the view is shown or "Oppdater" is pressed.
 */
#include "ui/DeviationsView.h"

#include "support/Text.h"
#include "ui/SettingsGridModel.h"
#include "workbench/SettingsWorkbench.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tamrik {

namespace {

// Item data on column 0: the index into found_.settings and the index into that setting's values;
// setting rows carry -2 as value index.
constexpr int kSettingRole = Qt::UserRole + 1;
constexpr int kValueRole = Qt::UserRole + 2;  // -1 for the tills that lack the setting

const QColor kDeviatingColour(255, 236, 200);

QString tillList(const QStringList& names, const std::vector<int>& tills) {
    QStringList list;
    // QStringList::value gives an empty name for an index outside tillNames_.
    for (int t : tills) list << names.value(t);
    return list.join(QStringLiteral(", "));
}

}  // namespace

void showDeviationRows(SettingsGridModel& grid, const DeviationRowFilter& filter) {
    // Clearing first drops filters on every other column too, so only these four stay in force.
    grid.clearColumnFilters();
    grid.setColumnFilter(SettingsField::Type, filter.types);
    grid.setColumnFilter(SettingsField::Seksjon, filter.sections);
    grid.setColumnFilter(SettingsField::Navn, filter.names);
    grid.setColumnFilter(SettingsField::GammelVerdi, filter.values);
}

DeviationsView::DeviationsView(SettingsWorkbench& workbench, QWidget* parent)
    : QWidget(parent), wb_(workbench) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnOppdater_ = new QPushButton(QStringLiteral("Oppdater"), this);
    summary_ = new QLabel(this);
    top->addWidget(btnOppdater_);
    top->addWidget(summary_, 1);
    layout->addLayout(top);

    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(3);
    tree_->setHeaderLabels(
        {QStringLiteral("Innstilling / verdi"), QStringLiteral("Kasser"), QStringLiteral("Verdier")});
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->setUniformRowHeights(true);
    tree_->setAlternatingRowColors(true);
    layout->addWidget(tree_, 1);
    layout->addWidget(
        new QLabel(QStringLiteral("Dobbeltklikk en verdi for å se kassenes linjer i tabellen."), this));

    connect(btnOppdater_, &QPushButton::clicked, this, &DeviationsView::refresh);
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) { activate(item); });
}

void DeviationsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Recomputed on every show, so the tree reflects the workbench as it is at that moment.
    refresh();
}

void DeviationsView::refresh() {
    NamedDeviations named = deviationsOfFetchedTills(wb_);
    found_ = std::move(named.found);
    tillNames_ = std::move(named.tillNames);

    // Clearing deletes the old items, whose stored indexes referred to the previous found_.
    tree_->clear();
    const QString compared = QString::number(found_.tills.size());
    int deviating = 0;
    QList<QTreeWidgetItem*> items;
    for (size_t s = 0; s < found_.settings.size(); ++s) {
        const SettingDeviation& d = found_.settings[s];
        auto* item = new QTreeWidgetItem;
        item->setText(0, QStringLiteral("%1 / [%2] %3").arg(d.type, d.section, d.name));
        // A setting held by 7 of 9 compared tills reads "7 av 9".
        item->setText(1, QStringLiteral("%1 av %2").arg(d.tillsWith).arg(compared));
        item->setText(2, QString::number(d.values.size()));
        item->setData(0, kSettingRole, int(s));
        item->setData(0, kValueRole, -2);
        if (d.deviates()) {
            ++deviating;
            for (int c = 0; c < 3; ++c) item->setBackground(c, kDeviatingColour);
        }
        for (size_t v = 0; v < d.values.size(); ++v) {
            auto* child = new QTreeWidgetItem(item);
            const QString& value = d.values[v].value;
            // An empty value gets the "(tom)" text so its row is not blank; the stored index still
            // points at the empty value.
            child->setText(0, value.isEmpty() ? QString::fromLatin1(kEmptyValueText) : value);
            child->setText(1, QString::number(d.values[v].tills.size()));
            child->setToolTip(0, tillList(tillNames_, d.values[v].tills));
            child->setData(0, kSettingRole, int(s));
            child->setData(0, kValueRole, int(v));
        }
        if (!d.tillsWithout.empty()) {
            auto* child = new QTreeWidgetItem(item);
            child->setText(0, QString::fromLatin1(kMissingText));
            child->setText(1, QString::number(d.tillsWithout.size()));
            child->setToolTip(0, tillList(tillNames_, d.tillsWithout));
            child->setData(0, kSettingRole, int(s));
            child->setData(0, kValueRole, -1);
        }
        items << item;
    }
    tree_->addTopLevelItems(items);
    summary_->setText(QStringLiteral("%1 innstillinger på %2 kasser, %3 med avvik")
                          .arg(found_.settings.size())
                          .arg(compared)
                          .arg(deviating));
}

void DeviationsView::activate(QTreeWidgetItem* item) {
    if (!item) return;
    const int s = item->data(0, kSettingRole).toInt();
    const int v = item->data(0, kValueRole).toInt();
    // Only value rows act: setting rows (-2) and "(mangler)" rows (-1) are ignored, and indexes
    // are checked against found_ as it stands now.
    if (v < 0 || s < 0 || size_t(s) >= found_.settings.size()) return;
    const SettingDeviation& setting = found_.settings[size_t(s)];
    if (size_t(v) >= setting.values.size()) return;
    // rowFilterOf turns the chosen value into a filter; this view does not apply it, a receiver of
    // showRowsRequested does, for instance through showDeviationRows.
    emit showRowsRequested(rowFilterOf(wb_.memInnstilling(), found_, setting, setting.values[size_t(v)]));
}

}  // namespace tamrik
