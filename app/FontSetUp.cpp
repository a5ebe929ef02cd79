// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/FontSetUp.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QThread>

#if defined(QUILLON_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

FontSetUp::FontSetUp() {
#if defined(QUILLON_HAVE_FONTCONFIG)
    // Fontconfig builds its configuration once per process, safely from any thread: Qt's own call
    // later finds it made (or, should it come first, both make one and one is kept).
    m_fontconfig = std::thread([] { FcInit(); });
#endif
}

FontSetUp::~FontSetUp() {
    if (m_qt)
        m_qt->wait();
    if (m_fontconfig.joinable())
        m_fontconfig.join();
}

void FontSetUp::startQtFonts() {
    // Qt's font database is shared by all threads, behind a lock: listing the fonts and loading
    // the application font here leaves the list and the font's fallbacks ready for the window.
    m_qt.reset(QThread::create([font = QGuiApplication::font()] {
        QFontDatabase::families();
        QFontMetricsF(font).horizontalAdvance(QStringLiteral("Experiment"));
    }));
    m_qt->start();
}
