#pragma once

class QShowEvent;
class QWidget;

namespace tamrik {

// Centres a window on its screen the first time the program shows it: a
// dialog on the screen of the window that opened it, a top-level window on
// its own. Later shows (after minimising, or hidden and shown again) leave
// it where the person put it. Call from the window's showEvent.
class FirstShowCentring {
public:
    void showEvent(QWidget& window, const QShowEvent& event);
    // The window has a place already (one remembered from the last run):
    // leave it there.
    void placedElsewhere() { done_ = true; }

private:
    bool done_ = false;
};

}  // namespace tamrik
