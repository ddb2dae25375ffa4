#pragma once

#include <QIcon>

class QWidget;

// The program's own icon, from the PNG renderings carried as a resource, so
// that showing it needs neither the SVG source nor an image plugin: every
// rendering from 16 to 256 pixels.
QIcon calculadoraIcon();

// Gives `window` the program's icon: the renderings up to 48 pixels at once,
// all of them once the window has been shown.
void setCalculadoraIcon(QWidget *window);
