// Draws Vistrel's artwork into src/ui/resources, and the installed icons into
// data/icons. Run it after changing a drawing:
// `cmake --build build --target make_artwork && build/tools/make_artwork src/ui/resources data/icons`.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

// The palette shared by the drawings below. logoSvg() writes kInk and kAccent into its text
// through name(), so a changed value reaches both the PNG logos and the SVG.
const QColor kInk(0x1F, 0x3A, 0x5F);
const QColor kAccent(0xE0, 0x6C, 0x1F);
const QColor kPaper(0xFA, 0xFA, 0xF5);

// Paints one picture through a callback and saves it as a file. The callback gets the size of one
// unit of a 16-unit grid, so the same drawing serves every size: 32 pixels give s = 2, 13 pixels
// give s = 0.8125. The unit comes from the width only, so a drawing that fills the grid needs h
// equal to w.
void draw(const QString& path, int w, int h, const std::function<void(QPainter&, double)>& paint)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and whatever the callback leaves unpainted has to come
    // out transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, w / 16.0);
    // Painting ends before the image is read for saving. A failed save is reported and the run
    // goes on with the next picture.
    p.end();
    if (!img.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A camera-shutter frame: four corner brackets around a dot.
void logo(QPainter& p, double s)
{
    p.setPen(QPen(kInk, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double a = 2 * s, b = 14 * s, l = 4 * s;
    // Each entry is a corner and the two directions that lead inwards from it. At s = 4 the entry
    // {b, a, -1, 1} starts at (56, 8) and draws to (40, 8) and to (56, 24). Only the first entry
    // spells out the tuple; the others take their type from it.
    for (auto [x, y, dx, dy] : {std::tuple{a, a, 1, 1}, {b, a, -1, 1}, {a, b, 1, -1}, {b, b, -1, -1}}) {
        p.drawLine(QPointF(x, y), QPointF(x + dx * l, y));
        p.drawLine(QPointF(x, y), QPointF(x, y + dy * l));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(8 * s, 8 * s), 2.6 * s, 2.6 * s);
}

// Later shapes cover earlier ones: the body first, then the two plates, which end flush with its
// top edge at 2 and its bottom edge at 14.
void disk(QPainter& p, double s)
{
    p.setPen(QPen(kInk, 1.0 * s));
    p.setBrush(QColor(0x5B, 0x7D, 0xB1));
    p.drawRoundedRect(QRectF(2 * s, 2 * s, 12 * s, 12 * s), 1.5 * s, 1.5 * s);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5 * s, 2 * s, 7 * s, 4.5 * s));
    p.setBrush(QColor(0xDD, 0xDD, 0xDD));
    p.drawRect(QRectF(4 * s, 9 * s, 8 * s, 5 * s));
}

// The order makes the depth: the body at 6 hides the lower end of the back sheet, which reaches
// 6.5, while the front sheet is painted over the body and hangs out below it, from 12 to 14.5.
void printer(QPainter& p, double s)
{
    p.setPen(QPen(kInk, 1.0 * s));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5 * s, 1.5 * s, 7 * s, 5 * s));
    p.setBrush(QColor(0x8A, 0x8F, 0x98));
    p.drawRoundedRect(QRectF(1.5 * s, 6 * s, 13 * s, 6 * s), 1.2 * s, 1.2 * s);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5 * s, 10 * s, 7 * s, 4.5 * s));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(12.5 * s, 8 * s), 0.9 * s, 0.9 * s);
}

// Black and white halves with a swap arrow: colour conversion.
void convert(QPainter& p, double s)
{
    p.setPen(QPen(kInk, 1.0 * s));
    p.setBrush(Qt::black);
    // The halves meet at x = 8, as 1.5 + 6.5 = 8, so a change to one width has to move the other
    // half too.
    p.drawRect(QRectF(1.5 * s, 3 * s, 6.5 * s, 10 * s));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8 * s, 3 * s, 6.5 * s, 10 * s));
    p.setPen(QPen(kAccent, 1.4 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4 * s, 8 * s), QPointF(12 * s, 8 * s));
    p.drawLine(QPointF(12 * s, 8 * s), QPointF(10 * s, 6 * s));
    p.drawLine(QPointF(12 * s, 8 * s), QPointF(10 * s, 10 * s));
}

void folder(QPainter& p, double s)
{
    p.setPen(QPen(QColor(0x8A, 0x5A, 0x10), 1.0 * s));
    p.setBrush(QColor(0xF2, 0xC1, 0x4E));
    QPainterPath path;
    path.moveTo(1.5 * s, 4 * s);
    path.lineTo(6 * s, 4 * s);
    path.lineTo(7.5 * s, 5.5 * s);
    path.lineTo(14.5 * s, 5.5 * s);
    path.lineTo(14.5 * s, 13.5 * s);
    path.lineTo(1.5 * s, 13.5 * s);
    path.closeSubpath();
    p.drawPath(path);
}

void help(QPainter& p, double s)
{
    p.setPen(QPen(kInk, 1.0 * s));
    p.setBrush(QColor(0x3F, 0x8F, 0xD2));
    p.drawEllipse(QPointF(8 * s, 8 * s), 6.5 * s, 6.5 * s);
    QFont f;
    f.setBold(true);
    // Pixel sizes are whole numbers, so the fraction is dropped: 13 pixels give 8.125 and thus 8,
    // 32 pixels give 20.
    f.setPixelSize(static_cast<int>(10 * s));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 16 * s, 16 * s), Qt::AlignCenter, QStringLiteral("?"));
}

void hideIcon(QPainter& p, double s)
{
    p.setPen(QPen(kInk, 1.0 * s));
    p.setBrush(kPaper);
    p.drawRect(QRectF(2 * s, 2 * s, 12 * s, 9 * s));
    p.setBrush(kInk);
    p.drawRect(QRectF(2 * s, 2 * s, 12 * s, 2 * s));
    p.setPen(QPen(kAccent, 1.5 * s, Qt::SolidLine, Qt::RoundCap));
    // The shaft starts inside the window and ends at 14.5, below the window's lower edge at 11.
    p.drawLine(QPointF(8 * s, 8 * s), QPointF(8 * s, 14.5 * s));
    p.drawLine(QPointF(8 * s, 14.5 * s), QPointF(5.5 * s, 12 * s));
    p.drawLine(QPointF(8 * s, 14.5 * s), QPointF(10.5 * s, 12 * s));
}

// A preset file with an arrow leaving it (export) or entering it (import).
void presetFile(QPainter& p, double s, bool out)
{
    p.setPen(QPen(kInk, 1.0 * s));
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5 * s, 1.5 * s, 8 * s, 12 * s));
    for (double y : {4.5, 7.0, 9.5})
        p.drawLine(QPointF(3.5 * s, y * s), QPointF(7.5 * s, y * s));
    p.setPen(QPen(kAccent, 1.8 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The barbs run back from the head, against the arrow's direction. Going out, the head is at
    // 15 and the barbs end at 12; coming in, the head is at 7, on the page, and the barbs end at
    // 10.
    const double tail = out ? 7 * s : 15 * s, head = out ? 15 * s : 7 * s, dir = out ? -1 : 1;
    p.drawLine(QPointF(tail, 11 * s), QPointF(head, 11 * s));
    p.drawLine(QPointF(head, 11 * s), QPointF(head + dir * 3 * s, 8 * s));
    p.drawLine(QPointF(head, 11 * s), QPointF(head + dir * 3 * s, 14 * s));
}

// The logo as SVG, the same shapes as logo() on its 16-unit grid.
void logoSvg(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return;
    }
    QTextStream out(&f);
    // The viewBox is the 16-unit grid, so the numbers here are logo()'s without the scale: "M2
    // 6V2h4" is the top left bracket, from (2, 6) over (2, 2) to (6, 2). The shapes are written
    // out by hand, so a change in logo() must be repeated here.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 16 16\">\n"
        << "  <g fill=\"none\" stroke=\"" << kInk.name() << "\" stroke-width=\"1.6\" stroke-linecap=\"round\" "
        << "stroke-linejoin=\"round\">\n"
        << "    <path d=\"M2 6V2h4M14 6V2h-4M2 10v4h4M14 10v4h-4\"/>\n"
        << "  </g>\n"
        << "  <circle cx=\"8\" cy=\"8\" r=\"2.6\" fill=\"" << kAccent.name() << "\"/>\n"
        << "</svg>\n";
}

// The empty display: a soft paper tone with the logo and a hint.
void placeholder(const QString& path)
{
    QImage img(522, 402, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0, QColor(0xF4, 0xF6, 0xF9));
    g.setColorAt(1, QColor(0xDC, 0xE3, 0xEC));
    // The gradient covers every pixel, so this image needs no fill beforehand.
    p.fillRect(img.rect(), g);
    // At scale 8 the logo's grid is 128 pixels wide, so half of that, 64, centres it: 522 / 2 - 64
    // = 197.
    p.translate(img.width() / 2.0 - 64, 90);
    logo(p, 8);
    // Without this the hint lines would be shifted along with the logo.
    p.resetTransform();
    QFont f;
    f.setPixelSize(26);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, 250, img.width(), 40), Qt::AlignCenter, QStringLiteral("Print Screen to capture"));
    f.setPixelSize(20);
    // The painter keeps its own copy of the font, so the new size counts only once it is set
    // again.
    p.setFont(f);
    p.setPen(QColor(0x55, 0x66, 0x77));
    p.drawText(QRectF(0, 295, img.width(), 34), Qt::AlignCenter, QStringLiteral("Shift+Print Screen to crop"));
    p.end();
    img.save(path);
}

// A magnifier: the pointer over the picture, which opens the preview.
void pointer(QPainter& p, double s)
{
    // A wider white stroke under the black one leaves a light rim of 0.7 units on each side, which
    // keeps the handle visible on dark pictures.
    p.setPen(QPen(Qt::white, 3.0 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9 * s, 9 * s), QPointF(14.5 * s, 14.5 * s));
    p.setPen(QPen(Qt::black, 1.6 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9 * s, 9 * s), QPointF(14.5 * s, 14.5 * s));
    p.setPen(QPen(Qt::black, 1.2 * s));
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawEllipse(QPointF(6 * s, 6 * s), 4.5 * s, 4.5 * s);
}

// The crop cursor over mid-grey, where a plain crosshair would vanish:
// black and white strokes side by side.
void cropCursor(QPainter& p, double s)
{
    // draw() has switched antialiasing on; here it would blur the edge between the black and white
    // strokes.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The offset is in pixels, not grid units. At 32 pixels the strokes are 2 pixels wide, so the
    // black one, painted last, covers half of the white one and leaves a line one pixel wide
    // beside it. The arms stop at 6 and 10, which keeps the centre open.
    for (auto [colour, off] : {std::pair{QColor(Qt::white), 1.0}, std::pair{QColor(Qt::black), 0.0}}) {
        p.setPen(QPen(colour, 1.0 * s));
        p.drawLine(QPointF(8 * s + off, 1 * s), QPointF(8 * s + off, 6 * s));
        p.drawLine(QPointF(8 * s + off, 10 * s), QPointF(8 * s + off, 15 * s));
        p.drawLine(QPointF(1 * s, 8 * s + off), QPointF(6 * s, 8 * s + off));
        p.drawLine(QPointF(10 * s, 8 * s + off), QPointF(15 * s, 8 * s + off));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text needs the application object, as the fonts come through it.
    QGuiApplication app(argc, argv);
    // Without an argument the pictures land in the current folder. This folder must already exist,
    // as nothing here creates it, unlike the icon folders below.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const auto out = [&](const char* n) { return dir + QLatin1Char('/') + QString::fromLatin1(n); };
    draw(out("icon.png"), 64, 64, logo);
    draw(out("icon16.png"), 16, 16, logo);
    draw(out("tb_save.png"), 32, 32, disk);
    draw(out("tb_print.png"), 32, 32, printer);
    draw(out("tb_convert.png"), 32, 32, convert);
    draw(out("tb_folder.png"), 32, 32, folder);
    draw(out("tb_help.png"), 32, 32, help);
    draw(out("mi_save.png"), 13, 13, disk);
    draw(out("mi_print.png"), 13, 13, printer);
    draw(out("mi_conv.png"), 13, 13, convert);
    draw(out("mi_hide.png"), 13, 13, hideIcon);
    draw(out("mi_help.png"), 13, 13, help);
    draw(out("mi_export.png"), 13, 13, [](QPainter& p, double s) { presetFile(p, s, true); });
    draw(out("mi_import.png"), 13, 13, [](QPainter& p, double s) { presetFile(p, s, false); });
    draw(out("pointer.png"), 32, 32, pointer);
    draw(out("crop_cursor.png"), 32, 32, cropCursor);
    placeholder(out("placeholder.png"));
    // The desktop's icon theme sizes and the scalable icon, for installing.
    if (argc > 2) {
        const QString icons = QString::fromLocal8Bit(argv[2]);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // Both %1 marks take the same number, so 16 gives "16x16/apps".
            const QString dirName = icons + QStringLiteral("/%1x%1/apps").arg(size);
            // Saving an image does not create folders, so the path is made first; one that already
            // exists is fine.
            QDir().mkpath(dirName);
            draw(dirName + QStringLiteral("/vistrel.png"), size, size, logo);
        }
        QDir().mkpath(icons + QStringLiteral("/scalable/apps"));
        logoSvg(icons + QStringLiteral("/scalable/apps/vistrel.svg"));
    }
    return 0;
}
