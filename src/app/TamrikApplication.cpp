#include "app/TamrikApplication.h"

#include "app/QtTranslations.h"
#include "support/Error.h"

#include <QTextStream>

namespace tamrik {

TamrikApplication::TamrikApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("TamrikPosManager"));
    setOrganizationName(QStringLiteral("Tamrik"));
    qtTexts_ = loadNorwegianQtTranslator();
    if (qtTexts_) installTranslator(qtTexts_.get());
}

bool TamrikApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error& e) {
        report(e.message());
    } catch (const std::exception& e) {
        report(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void TamrikApplication::report(const QString& message) {
    if (errorSink_) {
        errorSink_(message);
    } else {
        QTextStream(stderr) << message << '\n';
    }
}

}  // namespace tamrik
