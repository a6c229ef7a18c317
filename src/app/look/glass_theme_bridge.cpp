/*
 * Hands the C++ glass palette and style records to QML as colours and maps. The style calls
 * convert their colour arguments to Rgba, ask GlassTheme for a record and return its to_map(),
 * while the default theme is converted once in the constructor. The two blur calls go through
 * _ready_or_later(), which depends on whether their shader program is already baked.
 */
#include "glass_theme_bridge.h"

#include "look/blur_baker.h"

#include "look/glass_theme.h"

using namespace Qt::StringLiterals;

GlassThemeBridge::GlassThemeBridge(QObject *parent)
    : QObject(parent), _theme(GlassTheme::build().to_map())
{
}

QColor GlassThemeBridge::edge() const
{
    return GlassTheme::EDGE.to_color();
}

QColor GlassThemeBridge::text() const
{
    return GlassTheme::TEXT.to_color();
}

QColor GlassThemeBridge::muted() const
{
    return GlassTheme::MUTED.to_color();
}

QColor GlassThemeBridge::accent() const
{
    return GlassTheme::ACCENT.to_color();
}

QVariantMap GlassThemeBridge::flat(const QColor &bg, qreal radius, const QColor &border, qreal bw) const
{
    return GlassTheme::flat(Rgba::from_color(bg), radius, Rgba::from_color(border), bw).to_map();
}

QVariantMap GlassThemeBridge::frost(qreal radius, qreal alpha) const
{
    return GlassTheme::frost(radius, alpha).to_map();
}

QVariantMap GlassThemeBridge::frost_hover(qreal radius) const
{
    return GlassTheme::frost_hover(radius).to_map();
}

QVariantMap GlassThemeBridge::style_button(bool primary, qreal radius) const
{
    return GlassTheme::style_button(primary, radius).to_map();
}

QVariantMap GlassThemeBridge::style_tab(bool active) const
{
    return GlassTheme::style_tab(active).to_map();
}

QVariantMap GlassThemeBridge::build() const
{
    return _theme;
}

QVariantMap GlassThemeBridge::_ready_or_later(BlurMaterial material) const
{
    material.qsb_url = BlurBaker::baked(material.program_text);
    if (material.qsb_url.isEmpty()) {
        // The callback must raise a counter and emit a signal, which this const method cannot do
        // through its own pointer. The url it receives is ignored: the counter going from 0 to 1
        // makes a binding that reads it run again, and that run looks the program up through
        // baked().
        auto *self = const_cast<GlassThemeBridge *>(this);
        BlurBaker::bake_later(material.program_text, self, [self](const QUrl &) {
            ++self->_programs_baked;
            emit self->programs_baked_changed();
        });
    }
    // On a miss the map still goes out at once, with qsb_url empty.
    return material.to_map();
}

QVariantMap GlassThemeBridge::blur_material(qreal radius, const QColor &tint, qreal span, qreal corner) const
{
    return _ready_or_later(GlassTheme::blur_material_unbaked(radius, Rgba::from_color(tint), span, corner));
}

QVariantMap GlassThemeBridge::blur_cut_material(qreal corner) const
{
    return _ready_or_later(GlassTheme::blur_cut_material_unbaked(corner));
}
