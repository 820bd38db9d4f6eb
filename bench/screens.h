#pragma once
// Pictures the encoding benchmarks work on, drawn the same every run.

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <random>

namespace benchscreens {

// A desktop of text: a title bar, a black terminal and a page of text.
// Needs a QGuiApplication (fonts).
inline QImage screenshotLike(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0xEA, 0xEA, 0xEA));
    QPainter p(&img);
    p.fillRect(0, 0, w, 28, QColor(0x2B, 0x4F, 0x8A));
    p.fillRect(40, 60, w / 2, h - 120, Qt::black);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    QFont f;
    f.setPixelSize(14);
    p.setFont(f);
    for (int y = 80; y < h - 80; y += 18)
        p.drawText(50, y, QStringLiteral("user@host:~$ ls -la /usr/share/doc | head -n 40  # %1").arg(y));
    p.setPen(Qt::black);
    for (int y = 80; y < h - 80; y += 18)
        p.drawText(w / 2 + 80, y, QStringLiteral("Lorem ipsum dolor sit amet, consectetur %1").arg(y));
    return img;
}

// A photo-like desktop: a diagonal gradient under fine Gaussian noise, about
// as hard to compress as bench/paste_photo.sh's wallpaper.
inline QImage photoLike(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 1.1);
    const auto channel = [&](double from, double to, double t) {
        return std::clamp(static_cast<int>(from + (to - from) * t + noise(random)), 0, 255);
    };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double t = (static_cast<double>(x) / w + static_cast<double>(y) / h) / 2;
            line[x] = qRgb(channel(0x1d, 0xe8, t), channel(0x3b, 0xc2, t), channel(0x5a, 0x7a, t));
        }
    }
    return img;
}

} // namespace benchscreens
