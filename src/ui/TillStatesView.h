#pragma once

#include "workbench/TillState.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tamrik {

class SettingsWorkbench;

// The background of a till's row in a state (invalid: none).
QColor tillStateColour(TillStateKind kind);

// "Status": whether each till of the last fetch took up what it was sent
// ("venter", "tatt i bruk", "avviker", "ikke sendt", "feil"), with the count
// per state at the top. The states come from the fetch and from "Les status
// på nytt", which asks the window to read them again.
class TillStatesView : public QWidget {
    Q_OBJECT
public:
    explicit TillStatesView(SettingsWorkbench& workbench, QWidget* parent = nullptr);

    // Shows the states the workbench holds now.
    void refresh();

    static constexpr const char* kNotReadText = "ikke lest";

signals:
    void readRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsWorkbench& wb_;
    QLabel* counts_;
    QPushButton* btnLesStatus_;
    QTreeWidget* list_;
};

}  // namespace tamrik
