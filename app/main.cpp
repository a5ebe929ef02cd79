// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/FirstPaint.h"
#include "app/FontSetUp.h"
#include "app/TMainForm.h"
#include "app/TimingCheckCommand.h"

#include <QApplication>
#include <QDirIterator>
#include <QFrame>
#include <QIcon>
#include <QImageReader>

namespace {

// The icon in every size the build drew from resources/example.tarnwell.Quillon.svg (see
// resources/Install.cmake). Not the icon theme's copy: Qt's theme lookup scales some sizes from
// others where our own are sharp. Read as the PNGs they are: asked to guess the format, Qt would
// load every image-format plugin first to ask each whether it reads them.
QIcon windowIcon() {
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext()) {
        QImageReader reader(sizes.next(), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

int main(int argc, char *argv[]) {
    FontSetUp fonts; // while the application connects to the display
    QApplication application(argc, argv);
    fonts.startQtFonts();
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    // The desktop entry's name (QUILLON_APP_ID), by which a desktop finds the window's menu entry.
    QApplication::setDesktopFileName(QStringLiteral(QUILLON_APP_ID));
    if (isTimingCheckCommand(QApplication::arguments()))
        return runTimingCheckCommand(QApplication::arguments());
    TMainForm MainForm(systemClock(), systemDecimalSeparator());
    // The icon only decorates the window's frame: it follows once the first page is on the screen.
    afterFirstPaint(MainForm.controls().BackgroundBlackPanel,
                    [] { QApplication::setWindowIcon(windowIcon()); });
    MainForm.show();
    return QApplication::exec();
}
