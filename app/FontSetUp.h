// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <memory>
#include <thread>

class QThread;

// The first text measured pays for setting up the fonts: fontconfig reads its configuration
// (dozens of XML files) and caches, then Qt lists every font and resolves the fallbacks of the
// one it uses. The first page's captions need all of it at once. This does that work on threads
// of its own: fontconfig's part from before the QApplication is made, while Qt connects to the
// display; Qt's part from once it is made (startQtFonts), while the window's first controls are
// built. Whichever thread comes second finds the work done. The destructor waits for both.
class FontSetUp {
public:
    FontSetUp();
    ~FontSetUp();
    FontSetUp(const FontSetUp &) = delete;
    FontSetUp &operator=(const FontSetUp &) = delete;

    // Needs the QGuiApplication.
    void startQtFonts();

private:
    std::thread m_fontconfig;
    std::unique_ptr<QThread> m_qt;
};
