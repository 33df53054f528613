#include "ui/ValueFilterPopup.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tamrik {

ValueFilterPopup::ValueFilterPopup(const QStringList& values, const std::optional<QSet<QString>>& current,
                                   Apply apply, QWidget* parent)
    : QMenu(parent), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("ValueFilterPopup"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    list_ = new QListWidget(body);
    list_->setObjectName(QStringLiteral("ValueFilterValues"));
    list_->setUniformItemSizes(true);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(body);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* clear = buttons->addButton(QStringLiteral("Fjern filter"), QDialogButtonBox::ResetRole);
    clear->setObjectName(QStringLiteral("btnFjernFilter"));
    layout->addWidget(buttons);

    auto* all = new QListWidgetItem(QStringLiteral("(Alle)"), list_);
    all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    all->setCheckState(current ? Qt::Unchecked : Qt::Checked);
    for (const QString& value : values) {
        auto* item = new QListWidgetItem(value.isEmpty() ? blankCaption() : value, list_);
        item->setData(Qt::UserRole, value);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(!current || current->contains(value) ? Qt::Checked : Qt::Unchecked);
    }
    // Twelve items at a time; more scroll.
    const int rowHeight = list_->sizeHintForRow(0);
    list_->setFixedHeight(rowHeight * std::min(kVisibleItems, list_->count()) + 2 * list_->frameWidth());

    connect(list_, &QListWidget::itemChanged, this, &ValueFilterPopup::itemChanged);
    connect(ok, &QPushButton::clicked, this, [this] {
        this->apply();
        close();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        apply_(std::nullopt);
        close();
    });
    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(body);
    addAction(action);
}

void ValueFilterPopup::itemChanged(QListWidgetItem* item) {
    if (updating_) return;
    updating_ = true;
    if (item == list_->item(0)) {
        for (int i = 1; i < list_->count(); ++i) list_->item(i)->setCheckState(item->checkState());
    } else {
        bool allChecked = true;
        for (int i = 1; i < list_->count(); ++i)
            allChecked = allChecked && list_->item(i)->checkState() == Qt::Checked;
        list_->item(0)->setCheckState(allChecked ? Qt::Checked : Qt::Unchecked);
    }
    updating_ = false;
}

void ValueFilterPopup::apply() {
    if (list_->item(0)->checkState() == Qt::Checked) {
        apply_(std::nullopt);
        return;
    }
    QSet<QString> values;
    for (int i = 1; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked)
            values.insert(list_->item(i)->data(Qt::UserRole).toString());
    apply_(values);
}

}  // namespace tamrik
