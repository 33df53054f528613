#pragma once

#include <QMenu>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class QListWidget;
class QListWidgetItem;

namespace tamrik {

// A column's filter drop-down: "(Alle)" and one check box per value, twelve
// shown at a time; OK hands the checked values on (nullopt when all are
// checked), "Fjern filter" hands on nullopt.
class ValueFilterPopup : public QMenu {
    Q_OBJECT
public:
    using Apply = std::function<void(const std::optional<QSet<QString>>&)>;
    static constexpr int kVisibleItems = 12;

    ValueFilterPopup(const QStringList& values, const std::optional<QSet<QString>>& current, Apply apply,
                     QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    // Shown for the empty text.
    static QString blankCaption() { return QStringLiteral("(Blanke)"); }
    void apply();

private:
    void itemChanged(QListWidgetItem* item);

    QListWidget* list_;
    Apply apply_;
    bool updating_ = false;
};

}  // namespace tamrik
