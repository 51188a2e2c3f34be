// Draws the login dialog's pictures into the folder given on the command line:
//   wms-draw-pictures <folder>
// The PNG files are committed; run this again after changing a picture.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

QFont uiFont(int pixelSize, bool bold = false)
{
    // Sizes are in pixels so that text fits the fixed rectangles whatever the screen's DPI. If
    // this family is not installed, Qt substitutes another and the pictures come out different.
    QFont font(u"WenQuanYi Micro Hei"_s);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void drawParcel(QPainter &p, const QRectF &box)
{
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(box, 3, 3);
    p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
}

void drawButtonFace(QPainter &p, const QRect &r, const QColor &top, const QColor &bottom,
                    const QString &caption)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(bottom.darker(130), 1));
    p.setBrush(g);
    // Half a pixel of inset puts the one-pixel outline on whole pixels inside r: a button at x
    // 468, 86 wide, has its outline centred on 468.5 and 553.5.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(Qt::white);
    p.setFont(uiFont(15, true));
    p.drawText(r, Qt::AlignCenter, caption);
}

QImage background()
{
    QImage image(726, 378, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 726, 378);
    sky.setColorAt(0, QColor(0x0b, 0x3d, 0x6b));
    sky.setColorAt(1, QColor(0x1f, 0x6f, 0xb2));
    p.fillRect(image.rect(), sky);

    // A sorting line: a belt with parcels riding on it.
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    p.drawLine(30, 262, 400, 262);
    p.drawLine(30, 270, 400, 270);
    // Rollers sit at x = 40, 64, up to 376. With centre 266 and radius 3 they span 263 to 269,
    // between the belt lines at 262 and 270.
    for (int x = 40; x < 400; x += 24)
        p.drawEllipse(QPointF(x, 266), 3, 3);
    // Top plus height is 260 for each box, for example 222 + 38 and 214 + 46, so they all stand on
    // the belt; keep that sum when changing a size.
    const QRectF parcels[] = {{60, 222, 44, 38},
                              {130, 232, 30, 28},
                              {190, 214, 56, 46},
                              {280, 228, 36, 32},
                              {340, 220, 42, 40}};
    for (const QRectF &box : parcels)
        drawParcel(p, box);

    p.setPen(Qt::white);
    p.setFont(uiFont(46, true));
    p.drawText(QRect(36, 70, 380, 60), Qt::AlignLeft | Qt::AlignVCenter, u"Orvalt"_s);
    p.setFont(uiFont(26, true));
    p.drawText(QRect(40, 130, 380, 40), Qt::AlignLeft | Qt::AlignVCenter, u"自动分拣系统"_s);
    p.setPen(QColor(220, 232, 245));
    p.setFont(uiFont(15));
    p.drawText(QRect(40, 172, 380, 26), Qt::AlignLeft | Qt::AlignVCenter,
               u"OrvaltWMS仓库管理系统"_s);

    // The log-in panel with the captions of the two fields.
    const QRectF panel(430, 62, 268, 226);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.setBrush(QColor(245, 248, 252, 235));
    p.drawRoundedRect(panel, 10, 10);
    p.setPen(QColor(0x1d, 0x35, 0x57));
    p.setFont(uiFont(17, true));
    p.drawText(QRect(430, 72, 268, 30), Qt::AlignCenter, u"用户登录"_s);
    p.setFont(uiFont(14));
    // Both captions end at x = 466, just left of the buttons, which start at 468. The space to
    // their right is left empty for the fields.
    p.drawText(QRect(430, 112, 36, 28), Qt::AlignRight | Qt::AlignVCenter, u"工号"_s);
    p.drawText(QRect(430, 156, 36, 28), Qt::AlignRight | Qt::AlignVCenter, u"密码"_s);

    drawButtonFace(p, QRect(468, 236, 86, 34), QColor(0x3a, 0x8e, 0xe6), QColor(0x1c, 0x5f, 0xb0),
                   u"登 录"_s);
    drawButtonFace(p, QRect(562, 236, 86, 34), QColor(0x9a, 0xa7, 0xb5), QColor(0x6b, 0x78, 0x87),
                   u"退 出"_s);

    // The band along the bottom that carries the version text.
    p.fillRect(QRect(0, 344, 726, 34), QColor(0, 0, 0, 60));
    p.setPen(QColor(255, 255, 255, 70));
    p.drawLine(0, 344, 726, 344);
    return image;
}

QImage keyboardIcon()
{
    // Needs an alpha channel, unlike the opaque background, so the area around the keyboard stays
    // transparent in the PNG.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1d, 0x35, 0x57), 2.5));
    p.setBrush(QColor(0xea, 0xf1, 0xf8));
    p.drawRoundedRect(QRectF(2.5, 8.5, 35, 23), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x35, 0x57));
    for (int row = 0; row < 2; ++row) {
        // Keys are 3 wide at a pitch of 5: the six start at x = 7 to 32 and end at 35, inside the
        // outline's right edge at 37.5.
        for (int col = 0; col < 6; ++col)
            p.drawRect(QRectF(7 + col * 5, 13 + row * 5, 3, 3));
    }
    p.drawRect(QRectF(11, 24, 18, 3));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text on an image needs the font system, which a QGuiApplication sets up; no window
    // is opened.
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // save() does not create the folder, so a missing one gives exit code 1. If the first picture
    // fails, the second is not attempted.
    const bool ok = background().save(folder + u"/login-background.png"_s) &&
                    keyboardIcon().save(folder + u"/keyboard.png"_s);
    return ok ? 0 : 1;
}
