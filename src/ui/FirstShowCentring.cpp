/*
 * Moves a window's frame so its centre sits on the centre of the available area of its parent's
 * screen, or of its own screen when it has no parent. done_ makes this happen at most once.
 */
#include "ui/FirstShowCentring.h"

#include <QScreen>
#include <QShowEvent>
#include <QWidget>

namespace tamrik {

void FirstShowCentring::showEvent(QWidget& window, const QShowEvent& event) {
    // Spontaneous show events, such as a restore from minimised, are skipped without using up the
    // one centring.
    if (done_ || event.spontaneous()) return;
    done_ = true;
    const QWidget* opener = window.parentWidget();
    const QScreen* onScreen = opener ? opener->screen() : window.screen();
    if (!onScreen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(onScreen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace tamrik
