// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <functional>

class QWidget;

// Runs work once, when the event loop is next free after widget was first painted (its picture
// flushed to the screen): for whatever the first picture does not need, so that the window shows
// as soon as it can. Nothing runs if widget goes first.
void afterFirstPaint(QWidget *widget, std::function<void()> work);
