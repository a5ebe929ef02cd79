#include "app/TMainForm.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>

namespace {

// The icon in every size the build drew (resources/*.svg, made into PNGs by CMakeLists.txt).
QIcon builtInIcon() {
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    // QUILLON_APP_ID names the desktop entry and the installed icon: a desktop matches the
    // window to its menu entry by it, and an icon theme may draw the icon its own way.
    QApplication::setDesktopFileName(QStringLiteral(QUILLON_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(QUILLON_APP_ID), builtInIcon()));
    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
