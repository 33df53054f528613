#include "app/RunStatusBar.h"

#include "support/Text.h"
#include "workbench/WorkflowEvents.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace tamrik {

RunStatusBar::RunStatusBar(QWidget* parent)
    : QStatusBar(parent),
      prgRun_(new QProgressBar(this)),
      btnAvbryt_(new QPushButton(QStringLiteral("Avbryt"), this)) {
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(20);
    setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        statusPanels_[i] = new QLabel(this);
        statusPanels_[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
    }
    statusPanels_[0]->setFixedWidth(400);
    addWidget(statusPanels_[0]);
    addWidget(statusPanels_[1], 1);
    addWidget(statusPanels_[2], 1);

    prgRun_->setObjectName(QStringLiteral("prgRun"));
    prgRun_->setFixedWidth(kProgressWidth);
    prgRun_->setTextVisible(true);
    prgRun_->hide();
    btnAvbryt_->setObjectName(QStringLiteral("btnAvbryt"));
    btnAvbryt_->setToolTip(QStringLiteral("Start ingen flere kasser; de som er i gang gjør seg ferdige"));
    btnAvbryt_->hide();
    addPermanentWidget(prgRun_);
    addPermanentWidget(btnAvbryt_);
    connect(btnAvbryt_, &QPushButton::clicked, this, &RunStatusBar::cancelClicked);
}

void RunStatusBar::showStatus(const QString& message) {
    statusPanels_[0]->setText(text::escapedControls(message));
}

void RunStatusBar::showRunProgress(int done, int total, int failed) {
    if (done == 0) {
        cancelling_ = false;
        btnAvbryt_->setEnabled(true);
        prgRun_->show();
        btnAvbryt_->show();
    }
    prgRun_->setRange(0, std::max(total, 1));
    prgRun_->setValue(done);
    showProgressText(WorkflowEvents::progressText(done, total, failed) +
                     (cancelling_ ? QStringLiteral(", avbryter") : QString()));
}

void RunStatusBar::showProgressText(const QString& text) {
    // Wide enough for the whole text on one line: "... 1 feilet" never
    // reads "... 1 fei".
    const int margins = 2 * prgRun_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 24;
    prgRun_->setFixedWidth(
        std::max(kProgressWidth, prgRun_->fontMetrics().horizontalAdvance(text) + margins));
    prgRun_->setFormat(text);
}

void RunStatusBar::showWaveProgress(int takenUp, int waveSize, const QString& text) {
    prgRun_->setRange(0, std::max(waveSize, 1));
    prgRun_->setValue(takenUp);
    showProgressText(text);
    prgRun_->show();
    btnAvbryt_->setEnabled(true);
    btnAvbryt_->show();
}

void RunStatusBar::showCancelling() {
    // Answered at once; the tills under way may take up to their time-out.
    cancelling_ = true;
    btnAvbryt_->setEnabled(false);
    showProgressText(prgRun_->format() + QStringLiteral(", avbryter"));
    statusPanels_[0]->setText(QStringLiteral("Avbryter: venter på kassene som er i gang ..."));
}

void RunStatusBar::endProgress() {
    prgRun_->hide();
    btnAvbryt_->hide();
}

}  // namespace tamrik
