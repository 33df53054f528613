#pragma once

#include <QStatusBar>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tamrik {

// The window's status bar: the status line (panel 0) and, while a run goes
// on, its progress ("312 av 1000 kasser, 4 feil") and "Avbryt" at the right.
// It lies outside the central widget, which a fetch disables, so "Avbryt"
// stays usable.
class RunStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit RunStatusBar(QWidget* parent);

    void showStatus(const QString& message);
    // A run's progress; done 0 starts the display with "Avbryt" enabled.
    void showRunProgress(int done, int total, int failed);
    // A staged rollout waits: how many of the first wave took up their file.
    void showWaveProgress(int takenUp, int waveSize, const QString& text);
    // "Avbryt" was answered: the tills under way are awaited.
    void showCancelling();
    void endProgress();

signals:
    void cancelClicked();

private:
    static constexpr int kProgressWidth = 220;  // at least
    void showProgressText(const QString& text);

    QLabel* statusPanels_[3] = {nullptr, nullptr, nullptr};
    QProgressBar* prgRun_;
    QPushButton* btnAvbryt_;
    bool cancelling_ = false;  // "Avbryt" pressed during the run under way
};

}  // namespace tamrik
