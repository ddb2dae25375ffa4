#pragma once

#include <QIcon>

class QWidget;

// The program's own icon, every rendering from 16 to 256 pixels, carried as
// raw pixels made from the PNGs at build time, so that showing it needs no SVG
// renderer, image plugin or PNG decoder.
QIcon calculadoraIcon();

// Gives `window` the program's icon: the renderings up to 48 pixels at once,
// all of them once the window has been shown.
void setCalculadoraIcon(QWidget *window);
