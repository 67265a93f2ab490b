/*
 * Paints the login badge into a 35 by 36 transparent pixmap with antialiasing: a gradient-filled
 * rounded tile, then a white head and shoulders, then a gold key. Each shape is painted over the
 * ones before it, so the order of the steps sets what covers what.
 */
#include "LoginImage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap LoginImage() {
    QPixmap pm(35, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    // Rounded blue tile.
    QLinearGradient bg(0, 0, 0, 36);
    bg.setColorAt(0.0, QColor(0x4a, 0x90, 0xd9));
    bg.setColorAt(1.0, QColor(0x1f, 0x5f, 0xa8));
    p.setPen(QPen(QColor(0x17, 0x4a, 0x85), 1));
    p.setBrush(bg);
    // The half-pixel offset puts the one-pixel pen on pixel centres, and the 34 by 35 size keeps
    // the whole stroke inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, 34, 35), 6, 6);

    // Person: head and shoulders in white.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(QRectF(9, 6, 11, 11));
    QPainterPath body;
    body.moveTo(4.5, 31);
    body.cubicTo(4.5, 22, 9, 18.5, 14.5, 18.5);
    body.cubicTo(20, 18.5, 24.5, 22, 24.5, 31);
    body.closeSubpath();
    p.drawPath(body);

    // Key: a gold ring and a shaft with two teeth, bottom right.
    const QColor gold(0xf2, 0xc1, 0x4e);
    const QColor goldEdge(0x9c, 0x6b, 0x0c);
    p.setPen(QPen(goldEdge, 1));
    p.setBrush(gold);
    p.drawRect(QRectF(25, 22.5, 3, 10));
    p.drawRect(QRectF(28, 27, 3, 2));
    p.drawRect(QRectF(28, 30, 2.5, 2));
    // The ring is drawn after the shaft, so it covers the shaft's top, which starts at 22.5 while
    // the ring reaches down to 23.
    p.drawEllipse(QRectF(22, 14, 9, 9));
    p.setBrush(QColor(0x2a, 0x6c, 0xb8));
    // A small blue disc painted over the ring's centre makes the hole.
    p.drawEllipse(QRectF(25, 17, 3, 3));
    // The painter is ended before the pixmap is returned, so no painting is still open on it.
    p.end();
    return pm;
}
