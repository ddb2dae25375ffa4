#pragma once

#include <QIcon>

// The program's own icon, from the PNG renderings carried as a resource, so
// that showing it needs neither the SVG source nor an image plugin.
QIcon calculadoraIcon();
