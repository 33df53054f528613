#include "cli/ConsoleHost.h"

#include "support/Text.h"

namespace tamrik::cli {

ConsoleHost::ConsoleHost(QTextStream& err, QTextStream& in, const Clock& clock)
    : err_(err), in_(in), clock_(clock) {}

void ConsoleHost::AddToLog(const QString& text, bool isError) {
    // The log line takes the progress line's place; the next progress redraws it.
    clearProgressLine();
    const QString stamp = text::formatDateTime(QLatin1String(text::kLogTimePattern), clock_.now());
    err_ << (isError ? QStringLiteral("!! ") : QStringLiteral("   ")) << stamp << QStringLiteral("   ")
         << text::escapedControls(text) << '\n';
    err_.flush();
}

void ConsoleHost::showProgress(int done, int total, int failed) {
    if (!showProgress_) return;
    // A terminal redrawn a thousand times a second only slows the run.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (done != 0 && done != total && !progressLine_.isEmpty() && now - progressShownAt_ < 100) return;
    progressShownAt_ = now;
    showProgressLine(progressText(done, total, failed));
}

void ConsoleHost::showProgressLine(const QString& line) {
    if (!showProgress_) return;
    err_ << '\r' << line;
    if (line.size() < progressLine_.size())
        err_ << QString(progressLine_.size() - line.size(), u' ') << '\r' << line;
    err_.flush();
    progressLine_ = line;
}

void ConsoleHost::endProgress() { clearProgressLine(); }

void ConsoleHost::clearProgressLine() {
    if (progressLine_.isEmpty()) return;
    err_ << '\r' << QString(progressLine_.size(), u' ') << '\r';
    err_.flush();
    progressLine_.clear();
}

bool ConsoleHost::askYesNo(const QString& text, Tone, Default) {
    // On a terminal only a typed Yes goes on, whatever the window's default.
    // A question's own line breaks stay line breaks; other control characters are shown escaped.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) line = text::escapedControls(line);
    err_ << lines.join(u'\n') << QStringLiteral(" [j/N] ");
    if (assumeYes_) {
        err_ << QStringLiteral("j (--yes)\n");
        err_.flush();
        return true;
    }
    err_.flush();
    const QString answer = in_.readLine().trimmed().toLower();
    const bool yes = answer == u"j" || answer == u"ja" || answer == u"y" || answer == u"yes";
    if (!yes) declined_ = true;
    return yes;
}

void ConsoleHost::showError(const QString& text) {
    err_ << QStringLiteral("feil: ") << text::escapedControls(text) << '\n';
    err_.flush();
}

void ConsoleHost::showMessage(const QString& text) {
    err_ << text::escapedControls(text) << '\n';
    err_.flush();
}

}  // namespace tamrik::cli
