// Pictures that are not items: menu backgrounds, the app icon, HUD glyphs.
#pragma once

#include <QImage>

namespace ag {

QImage renderBackground(int width, int height);
QImage renderAppIcon(int size);
QImage hudMenuIcon(int size);
QImage hudBackIcon(int size);

} // namespace ag
