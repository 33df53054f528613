#include "app/QtTranslations.h"

#include <QLibraryInfo>

namespace tamrik {

std::unique_ptr<QTranslator> loadNorwegianQtTranslator() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_nb", "qtbase_no", "qtbase_nn"}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QLatin1String(name), folder)) return translator;
    }
    return nullptr;
}

}  // namespace tamrik
