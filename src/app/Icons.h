#pragma once

#include <QIcon>
#include <QPixmap>

namespace tamrik::icons {

// The pictures of the main window. Each comes from the desktop's icon theme
// where it has one, and is otherwise drawn here, so the program carries no
// image files.
QIcon windowIcon();      // a till
QPixmap picture48();     // the top box's picture (imgLogo)
QIcon fetchSettings();   // "Hent innstillinger", 32 x 32
QIcon updateChanges();   // "Oppdater endringer...", 32 x 32
QIcon newValue();        // "Ny verdi", 16 x 16
QIcon markForRemoval();  // "Slett", 16 x 16

}  // namespace tamrik::icons
