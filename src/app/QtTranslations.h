#pragma once

#include <QTranslator>
#include <memory>

namespace tamrik {

// Qt's own texts (the buttons of message boxes, the file dialog, the
// standard context menus) in Bokmål: the window is Norwegian whatever the
// system's language. Debian ships Qt's Norwegian in Nynorsk only ("Leit i",
// "Namn", "Lagra"), so the texts a person meets in this program come from a
// table of our own, each button with its Alt letter; anything else falls
// back to Qt's Bokmål or Nynorsk where installed. Never nullptr.
std::unique_ptr<QTranslator> loadNorwegianQtTranslator();

}  // namespace tamrik
