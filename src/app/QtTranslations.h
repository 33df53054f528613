#pragma once

#include <QTranslator>
#include <memory>

namespace tamrik {

// Qt's own texts (the buttons of message boxes, the standard context menus)
// in Norwegian, from the translations Debian installs with Qt: the window is
// Norwegian whatever the system's language. Debian ships Qt's Norwegian in
// Nynorsk only; the words a person meets here (Ja, Nei, Avbryt) read the same
// in Bokmål, which is taken first where installed. nullptr when none is found.
std::unique_ptr<QTranslator> loadNorwegianQtTranslator();

}  // namespace tamrik
