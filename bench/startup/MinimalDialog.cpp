// wms-bench-dialog: the floor of the startup benchmark, the smallest dialog of the login's
// kind: frameless, of the login's size, centred on the screen, a line of text and a button.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        std::fputs("usage: wms-bench-dialog (a helper of wms-bench startup)\n", help ? stdout : stderr);
        return help ? 0 : 2;
    }
    QApplication app(argc, argv);
    QDialog dialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    dialog.setWindowTitle(u"wms-bench-dialog"_s);
    dialog.setFixedSize(726, 378);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    QLabel label(u"最小对话框"_s, &dialog);
    label.setGeometry(468, 112, 180, 28);
    QPushButton button(u"确定"_s, &dialog);
    button.setGeometry(468, 236, 86, 34);
    return dialog.exec();
}
