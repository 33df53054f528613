#include "ui/HeaderFilterPopup.h"

#include "ui/SettingsGridModel.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tamrik {

namespace {
constexpr int kValueRole = Qt::UserRole + 1;
}

HeaderFilterPopup::HeaderFilterPopup(SettingsGridModel& model, SettingsField field, QWidget* parent)
    : QMenu(parent), model_(model), field_(field) {
    setObjectName(QStringLiteral("HeaderFilterPopup"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    list_ = new QListWidget(body);
    list_->setObjectName(QStringLiteral("HeaderFilterValues"));
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(body);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* clear = buttons->addButton(QStringLiteral("Fjern filter"), QDialogButtonBox::ResetRole);
    clear->setObjectName(QStringLiteral("btnFjernFilter"));
    layout->addWidget(buttons);

    const std::optional<QSet<QString>> current = model_.columnFilter(field_);
    auto* all = new QListWidgetItem(QStringLiteral("(Alle)"), list_);
    all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    all->setCheckState(current ? Qt::Unchecked : Qt::Checked);
    for (const QString& value : model_.filterValues(field_)) {
        auto* item = new QListWidgetItem(value.isEmpty() ? blankCaption() : value, list_);
        item->setData(kValueRole, value);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(!current || current->contains(value) ? Qt::Checked : Qt::Unchecked);
    }
    connect(list_, &QListWidget::itemChanged, this, &HeaderFilterPopup::itemChanged);
    connect(ok, &QPushButton::clicked, this, [this] {
        apply();
        close();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        model_.clearColumnFilter(field_);
        close();
    });

    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(body);
    addAction(action);
}

void HeaderFilterPopup::itemChanged(QListWidgetItem* item) {
    if (updating_) return;
    updating_ = true;
    if (item == list_->item(0)) {
        for (int i = 1; i < list_->count(); ++i) list_->item(i)->setCheckState(item->checkState());
    } else {
        bool allChecked = true;
        for (int i = 1; i < list_->count(); ++i) allChecked = allChecked && list_->item(i)->checkState() == Qt::Checked;
        list_->item(0)->setCheckState(allChecked ? Qt::Checked : Qt::Unchecked);
    }
    updating_ = false;
}

void HeaderFilterPopup::apply() {
    if (list_->item(0)->checkState() == Qt::Checked) {
        model_.clearColumnFilter(field_);
        return;
    }
    QSet<QString> values;
    for (int i = 1; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) values.insert(list_->item(i)->data(kValueRole).toString());
    model_.setColumnFilter(field_, values);
}

}  // namespace tamrik
