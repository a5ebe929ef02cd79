// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/TMainForm.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>

namespace {

// The icon in every size the build drew from resources/example.tarnwell.Quillon.svg (see
// resources/Install.cmake). Not the icon theme's copy: Qt's theme lookup scales some sizes from
// others where our own are sharp.
QIcon windowIcon() {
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
    // The desktop entry's name (QUILLON_APP_ID), by which a desktop finds the window's menu entry.
    QApplication::setDesktopFileName(QStringLiteral(QUILLON_APP_ID));
    QApplication::setWindowIcon(windowIcon());
    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
