#include "app/LogPage.h"

#include "support/Text.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tamrik {

LogPage::LogPage(QWidget* parent) : QWidget(parent), memLog_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("tsLog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    memLog_->setObjectName(QStringLiteral("memLog"));
    // A long line (a failure naming many tills) wraps instead of running off the page.
    memLog_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memLog_->setUndoRedoEnabled(false);  // the log only grows; undo would keep a second copy
    // The time stamps of error and normal lines start in one column.
    QFont logFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    logFont.setPointSize(9);
    memLog_->setFont(logFont);
    layout->addWidget(memLog_);
    connect(memLog_, &QPlainTextEdit::textChanged, this, [this] { emit lineCountChanged(lineCount()); });
}

QString LogPage::logLine(const QString& message, bool isError, const QDateTime& when) {
    const QString stamp = text::formatDateTime(QLatin1String(text::kLogTimePattern), when);
    // Text from a database must not be able to open a line of its own.
    return (isError ? QStringLiteral("!! %1   %2") : QStringLiteral("   %1   %2"))
        .arg(stamp, text::escapedControls(message));
}

void LogPage::add(const QString& message, bool isError, const QDateTime& when) {
    const QString line = logLine(message, isError, when);
    QTextCursor cursor(memLog_->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(memLog_->document()->isEmpty() ? line : line + QLatin1Char('\n'));
}

int LogPage::lineCount() const {
    const QTextDocument* doc = memLog_->document();
    // As a memo counts: an empty last line (after a final line break) is no line.
    return doc->blockCount() - (doc->lastBlock().length() <= 1 ? 1 : 0);
}

QStringList LogPage::lines() const {
    QStringList lines;
    for (QTextBlock b = memLog_->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace tamrik
