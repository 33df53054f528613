#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace tamrik::icons {

namespace {

using Painting = std::function<void(QPainter&, qreal)>;

// Draws on a transparent square of the given side; the painting works in
// units of the side so one drawing serves every size.
QPixmap drawn(int side, const Painting& paint) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, qreal(side));
    return pixmap;
}

QIcon drawnIcon(const Painting& paint, std::initializer_list<int> sides) {
    QIcon icon;
    for (const int side : sides) icon.addPixmap(drawn(side, paint));
    return icon;
}

QIcon themed(const char* name, const Painting& paint, std::initializer_list<int> sides) {
    const QIcon fromTheme = QIcon::fromTheme(QLatin1String(name));
    return fromTheme.isNull() ? drawnIcon(paint, sides) : fromTheme;
}

// A till: a screen on a stand over a cash drawer.
void paintTill(QPainter& p, qreal s) {
    p.setPen(QPen(QColor(0x2f, 0x3e, 0x4e), s / 24));
    p.setBrush(QColor(0x46, 0x5a, 0x70));
    p.drawRoundedRect(QRectF(s * 0.22, s * 0.08, s * 0.56, s * 0.40), s * 0.05, s * 0.05);
    p.setBrush(QColor(0x9f, 0xd8, 0xf5));
    p.drawRect(QRectF(s * 0.28, s * 0.14, s * 0.44, s * 0.28));
    p.setBrush(QColor(0x46, 0x5a, 0x70));
    p.drawRect(QRectF(s * 0.45, s * 0.48, s * 0.10, s * 0.14));
    p.setBrush(QColor(0x6d, 0x82, 0x99));
    p.drawRoundedRect(QRectF(s * 0.08, s * 0.62, s * 0.84, s * 0.30), s * 0.04, s * 0.04);
    p.setPen(QPen(QColor(0x2f, 0x3e, 0x4e), s / 16));
    p.drawLine(QPointF(s * 0.38, s * 0.78), QPointF(s * 0.62, s * 0.78));
}

// A tray with an arrow going into it (down) or out of it (up).
Painting trayWithArrow(bool down, QColor arrow) {
    return [down, arrow](QPainter& p, qreal s) {
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), s / 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xe8, 0xe8, 0xe8));
        QPainterPath tray;
        tray.moveTo(s * 0.10, s * 0.62);
        tray.lineTo(s * 0.10, s * 0.90);
        tray.lineTo(s * 0.90, s * 0.90);
        tray.lineTo(s * 0.90, s * 0.62);
        tray.lineTo(s * 0.66, s * 0.62);
        tray.lineTo(s * 0.60, s * 0.72);
        tray.lineTo(s * 0.40, s * 0.72);
        tray.lineTo(s * 0.34, s * 0.62);
        tray.closeSubpath();
        p.drawPath(tray);

        QPolygonF shape;
        const qreal tip = down ? s * 0.66 : s * 0.06;
        const qreal back = down ? s * 0.06 : s * 0.66;
        const qreal neck = down ? s * 0.40 : s * 0.32;
        shape << QPointF(s * 0.40, back) << QPointF(s * 0.60, back) << QPointF(s * 0.60, neck)
              << QPointF(s * 0.76, neck) << QPointF(s * 0.50, tip) << QPointF(s * 0.24, neck)
              << QPointF(s * 0.40, neck);
        p.setPen(QPen(arrow.darker(140), s / 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(arrow);
        p.drawPolygon(shape);
    };
}

void paintPlus(QPainter& p, qreal s) {
    p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), s / 16));
    p.setBrush(QColor(0x4c, 0xaf, 0x50));
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    p.setPen(QPen(Qt::white, s * 0.16, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(s * 0.5, s * 0.24), QPointF(s * 0.5, s * 0.76));
    p.drawLine(QPointF(s * 0.24, s * 0.5), QPointF(s * 0.76, s * 0.5));
}

void paintCross(QPainter& p, qreal s) {
    p.setPen(QPen(QColor(0xb7, 0x1c, 0x1c), s * 0.20, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.2, s * 0.2), QPointF(s * 0.8, s * 0.8));
    p.drawLine(QPointF(s * 0.8, s * 0.2), QPointF(s * 0.2, s * 0.8));
}

}  // namespace

QIcon windowIcon() { return drawnIcon(paintTill, {16, 32, 48, 64}); }

QPixmap picture48() { return drawn(48, paintTill); }

QIcon fetchSettings() {
    return themed("document-import", trayWithArrow(true, QColor(0x1e, 0x88, 0xe5)), {32});
}

QIcon updateChanges() {
    return themed("document-export", trayWithArrow(false, QColor(0x43, 0xa0, 0x47)), {32});
}

QIcon newValue() { return themed("list-add", paintPlus, {16}); }

QIcon markForRemoval() { return themed("edit-delete", paintCross, {16}); }

}  // namespace tamrik::icons
