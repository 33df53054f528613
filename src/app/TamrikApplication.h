#pragma once

#include <QApplication>
#include <QTranslator>
#include <functional>
#include <memory>

namespace tamrik {

// The application object. It speaks Norwegian in Qt's own texts too, and
// adds the default handling of a failure that leaves an event handler (an
// edit in the grid, a command): the failure's message goes to the error
// sink, and the program goes on.
class TamrikApplication : public QApplication {
    Q_OBJECT
public:
    using ErrorSink = std::function<void(const QString& message)>;

    TamrikApplication(int& argc, char** argv);

    void setErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& message);

    ErrorSink errorSink_;
    std::unique_ptr<QTranslator> qtTexts_;
};

}  // namespace tamrik
