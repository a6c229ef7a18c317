// Pictures that are not items: menu backgrounds, the app icon, HUD glyphs.
#pragma once

#include <QImage>

namespace ag {

// The two menu backgrounds are two different places, so switching between
// them is plain to see: a dusk track under a violet sky with a rose glow, and
// a daytime track high over a sea of clouds under a blue sky.
enum class Backdrop { Dusk, Day };

QImage renderBackground(Backdrop which, int width, int height);
QImage renderAppIcon(int size);
QImage hudMenuIcon(int size);
QImage hudBackIcon(int size);

} // namespace ag
