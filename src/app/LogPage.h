#pragma once

#include <QDateTime>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace tamrik {

// The "Logg" tab: newest line first, "!! " before an error line, three
// blanks before a normal one, then the time stamp "dd.mm.yy hh:nn:ss", three
// blanks and the message.
class LogPage : public QWidget {
    Q_OBJECT
public:
    explicit LogPage(QWidget* parent);

    static QString logLine(const QString& message, bool isError, const QDateTime& when);
    void add(const QString& message, bool isError, const QDateTime& when);
    int lineCount() const;
    QStringList lines() const;

signals:
    void lineCountChanged(int count);

private:
    QPlainTextEdit* memLog_;
};

}  // namespace tamrik
