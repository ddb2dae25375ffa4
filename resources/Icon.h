#pragma once

#include <QIcon>

// The program's own icon, from the PNG renderings carried as a resource, so
// that showing it needs neither the SVG source nor an image plugin. It offers
// the sizes up to 48 pixels; a larger one is drawn from the 256-pixel
// rendering when asked for.
QIcon calculadoraIcon();
