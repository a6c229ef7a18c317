/*
 * Builds the glass look as plain value records and writes the fragment programs that blur a
 * backdrop. Box styles are gathered into button, control and theme records, which the `to_map`
 * methods turn into nested maps with string keys. A blur material starts from a span cut to whole
 * steps, gets its program text, and has that text baked through `BlurBaker` when a URL is wanted.
 * The CPU functions at the end repeat the programs' arithmetic, so a change to the shader text has
 * to be mirrored there.
 */
#include "glass_theme.h"

#include "blur_baker.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_look, "nimbrel.look")

namespace {

// Passes the channels as plain doubles, so a reader of `tint_rgba` avoids the rounding in the
// QColor stored beside it.
QVariantMap rgba_entry(const Rgba &c)
{
    return {{u"r"_s, c.r}, {u"g"_s, c.g}, {u"b"_s, c.b}, {u"a"_s, c.a}};
}

// rgb scaled, alpha kept: a pressed face is the same glass, only darker.
Rgba darkened(const Rgba &c, double factor)
{
    return {c.r * factor, c.g * factor, c.b * factor, c.a};
}

GlassStyle bordered(const Rgba &bg, double radius, const Rgba &border, double margins)
{
    GlassStyle s = GlassTheme::flat(bg, radius, border, 1.0);
    s.set_margins(margins);
    return s;
}

// Border, radius and margins are shared by the three states, so moving between them changes the
// fill but not the layout. Pressed darkens the base fill, not the hover one: with factor 0.88 a
// base of 0.36, 0.62, 1.0 becomes 0.3168, 0.5456, 0.88 at the same alpha.
ButtonStyle state_set(const Rgba &base, const Rgba &hover, const Rgba &border, double radius,
                      double margins, double pressed_factor, int font_size)
{
    ButtonStyle b;
    b.normal = bordered(base, radius, border, margins);
    b.hover = bordered(hover, radius, border, margins);
    b.pressed = bordered(darkened(base, pressed_factor), radius, border, margins);
    b.focus = GlassStyle{};
    b.text = GlassTheme::WHITE;
    b.hover_text = GlassTheme::WHITE;
    b.font_size = font_size;
    return b;
}

ControlStyle clickable_control()
{
    ControlStyle c;
    c.normal = bordered({1, 1, 1, 0.12}, 12, {1, 1, 1, 0.22}, 10);
    c.hover = bordered({1, 1, 1, 0.2}, 12, {1, 1, 1, 0.3}, 10);
    // Pressed is fainter than normal (0.08 against 0.12), so the accent border is what makes it
    // stand out.
    c.pressed = bordered({1, 1, 1, 0.08}, 12, GlassTheme::ACCENT, 10);
    c.disabled = bordered({1, 1, 1, 0.05}, 12, {1, 1, 1, 0.1}, 10);
    c.text = GlassTheme::TEXT;
    c.hover_text = GlassTheme::WHITE;
    c.disabled_text = {1, 1, 1, 0.35};
    c.font_size = 16;
    return c;
}

// Fills just the normal box; the other states stay empty and the text colours transparent.
ControlStyle panel_control()
{
    ControlStyle c;
    c.normal = GlassTheme::flat({1, 1, 1, 0.1}, 16, GlassTheme::EDGE, 1.0);
    c.normal.shadow = {0, 0, 0, 0.3};
    c.normal.shadow_size = 10;
    c.normal.shadow_x = 0;
    c.normal.shadow_y = 5;
    return c;
}

double smoothstep(double e0, double e1, double x)
{
    // `e0` and `e1` must differ, or this divides by zero. With edges -1 and 0.5, x = -0.25 gives t
    // = 0.5 and a result of 0.5.
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Bilinear read with clamp-to-edge, as the GPU samples the backdrop texture;
// `x`, `y` are in pixels with pixel centres at .5.
Rgba sample_linear(const QImage &img, double x, double y)
{
    const double u = x - 0.5;
    const double v = y - 0.5;
    // Floor rather than a bare cast, which rounds toward zero: at u = -0.5 floor gives x0 = -1 and
    // fx = 0.5, while a cast would give 0 and a negative weight.
    const int x0 = int(std::floor(u));
    const int y0 = int(std::floor(v));
    const double fx = u - x0;
    const double fy = v - y0;
    auto texel = [&img](int px, int py) {
        // Reads past the border repeat the edge pixel. The image must not be empty, as the upper
        // bound would then be -1; `blur_reference` returns early for a null one.
        px = std::clamp(px, 0, img.width() - 1);
        py = std::clamp(py, 0, img.height() - 1);
        const QColor c = img.pixelColor(px, py);
        return Rgba{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    };
    const Rgba c00 = texel(x0, y0);
    const Rgba c10 = texel(x0 + 1, y0);
    const Rgba c01 = texel(x0, y0 + 1);
    const Rgba c11 = texel(x0 + 1, y0 + 1);
    auto mix = [](double a, double b, double t) { return a + (b - a) * t; };
    // The member pointer picks the channel: both rows are mixed along x first, then the two
    // results along y.
    auto channel = [&](double Rgba::*ch) {
        return mix(mix(c00.*ch, c10.*ch, fx), mix(c01.*ch, c11.*ch, fx), fy);
    };
    return {channel(&Rgba::r), channel(&Rgba::g), channel(&Rgba::b), channel(&Rgba::a)};
}

} // namespace

bool GlassStyle::is_empty() const
{
    const bool has_border = border_width > 0.0 && !border.is_clear();
    // A shadow with neither size nor offset would lie exactly beneath the box, so it does not
    // count as visible.
    const bool has_shadow = !shadow.is_clear() && (shadow_size > 0.0 || shadow_x != 0.0 || shadow_y != 0.0);
    return bg.is_clear() && !has_border && !has_shadow;
}

QVariantMap GlassStyle::to_map() const
{
    return {
        {u"empty"_s, is_empty()},
        {u"color"_s, bg.to_color()},
        {u"radius"_s, radius},
        {u"border_width"_s, border_width},
        {u"border_color"_s, border.to_color()},
        {u"margin_left"_s, margin_left},
        {u"margin_right"_s, margin_right},
        {u"margin_top"_s, margin_top},
        {u"margin_bottom"_s, margin_bottom},
        {u"shadow_color"_s, shadow.to_color()},
        {u"shadow_size"_s, shadow_size},
        {u"shadow_x"_s, shadow_x},
        {u"shadow_y"_s, shadow_y},
    };
}

QVariantMap ButtonStyle::to_map() const
{
    return {
        {u"normal"_s, normal.to_map()},
        {u"hover"_s, hover.to_map()},
        {u"pressed"_s, pressed.to_map()},
        {u"focus"_s, focus.to_map()},
        {u"text_color"_s, text.to_color()},
        {u"hover_text_color"_s, hover_text.to_color()},
        {u"font_size"_s, font_size},
    };
}

QVariantMap ControlStyle::to_map() const
{
    // `has_pressed_text` tells an unset pressed colour from a chosen one, since unset means
    // transparent. The controls made by `GlassTheme::build` leave it unset.
    return {
        {u"normal"_s, normal.to_map()},
        {u"hover"_s, hover.to_map()},
        {u"pressed"_s, pressed.to_map()},
        {u"disabled"_s, disabled.to_map()},
        {u"focus"_s, focus.to_map()},
        {u"text_color"_s, text.to_color()},
        {u"hover_text_color"_s, hover_text.to_color()},
        {u"pressed_text_color"_s, pressed_text.to_color()},
        {u"has_pressed_text"_s, !pressed_text.is_clear()},
        {u"disabled_text_color"_s, disabled_text.to_color()},
        {u"placeholder_color"_s, placeholder.to_color()},
        {u"caret_color"_s, caret.to_color()},
        {u"font_size"_s, font_size},
    };
}

QVariantMap ThemeRecord::to_map() const
{
    return {
        {u"default_font_size"_s, default_font_size},
        {u"button"_s, button.to_map()},
        {u"menu_button"_s, menu_button.to_map()},
        {u"picker"_s, picker.to_map()},
        {u"panel"_s, panel.to_map()},
        {u"container"_s, container.to_map()},
        {u"popup_panel"_s, popup_panel.to_map()},
        {u"text_input"_s, text_input.to_map()},
        {u"label"_s, label.to_map()},
        {u"switch_control"_s, switch_control.to_map()},
        {u"link_button"_s, link_button.to_map()},
    };
}

QVariantMap BlurMaterial::to_map() const
{
    // `ok` follows the URL, so an unbaked material reports false until `qsb_url` is filled in and
    // the map is made again.
    return {
        {u"url"_s, qsb_url},
        {u"ok"_s, !qsb_url.isEmpty()},
        {u"span"_s, span},
        {u"taps"_s, taps},
        {u"rounded"_s, rounded},
        {u"radius"_s, radius},
        {u"tint"_s, tint.to_color()},
        {u"tint_rgba"_s, rgba_entry(tint)},
        {u"corner"_s, corner},
        {u"rect_size"_s, rect_size},
    };
}

GlassStyle GlassTheme::flat(const Rgba &bg, double radius, const Rgba &border, double bw)
{
    GlassStyle s;
    s.bg = bg;
    s.radius = radius;
    // A border colour given without a width is dropped, so such boxes compare equal whatever
    // colour was passed.
    if (bw > 0.0) {
        s.border_width = bw;
        s.border = border;
    }
    return s;
}

GlassStyle GlassTheme::frost(double radius, double alpha)
{
    GlassStyle s = flat({1, 1, 1, alpha}, radius, {1, 1, 1, 0.2}, 1.0);
    s.shadow = {0, 0, 0, 0.3};
    s.shadow_size = 14;
    s.shadow_y = 6;
    return s;
}

// The fill alpha is fixed at 0.2, so a `frost` box made with a higher alpha turns fainter on
// hover. The shadow is larger and falls lower than in `frost`.
GlassStyle GlassTheme::frost_hover(double radius)
{
    GlassStyle s = flat({1, 1, 1, 0.2}, radius, {0.36, 0.62, 1.0, 0.85}, 1.0);
    s.shadow = {0, 0, 0, 0.34};
    s.shadow_size = 16;
    s.shadow_y = 8;
    return s;
}

ButtonStyle GlassTheme::style_button(bool primary, double radius)
{
    if (primary)
        return state_set({0.36, 0.62, 1.0, 0.92}, {0.46, 0.7, 1.0, 1.0}, {1, 1, 1, 0.3}, radius, 12, 0.88, 24);
    return state_set({1, 1, 1, 0.14}, {1, 1, 1, 0.22}, {1, 1, 1, 0.24}, radius, 12, 0.88, 24);
}

ButtonStyle GlassTheme::style_tab(bool active)
{
    if (active)
        return state_set({1, 1, 1, 0.22}, {1, 1, 1, 0.28}, {0.36, 0.62, 1.0, 0.9}, 22, 10, 0.9, 15);
    return state_set({1, 1, 1, 0.1}, {1, 1, 1, 0.18}, {1, 1, 1, 0.2}, 22, 10, 0.9, 15);
}

ThemeRecord GlassTheme::build()
{
    ThemeRecord t;
    t.default_font_size = 16;
    t.button = clickable_control();
    t.menu_button = clickable_control();
    t.picker = clickable_control();
    t.panel = panel_control();
    t.container = panel_control();
    t.popup_panel = panel_control();

    t.text_input.normal = bordered({1, 1, 1, 0.1}, 10, {1, 1, 1, 0.2}, 10);
    // Same radius, border width and margins as the normal box, so the text does not shift when the
    // field gains focus.
    t.text_input.focus = bordered({1, 1, 1, 0.14}, 10, ACCENT, 10);
    t.text_input.text = TEXT;
    t.text_input.placeholder = MUTED;
    t.text_input.caret = WHITE;
    t.text_input.font_size = 17;

    t.label.text = TEXT;
    t.label.font_size = 16;
    t.switch_control.text = TEXT;
    t.link_button.text = {0.75, 0.86, 1.0, 1.0};
    return t;
}

int GlassTheme::span_steps(double span)
{
    // Zero steps still leaves the centre tap, so the program stays valid and shows the backdrop
    // unblurred. NaN and infinity end here too, which keeps them out of the integer cast below.
    // Otherwise 4.9 gives 4, 0.7 gives 0 and 100 gives 32.
    if (!std::isfinite(span) || span <= 0.0)
        return 0;
    // A span past any sensible blur would only hang the GPU.
    return int(std::min(std::trunc(span), 32.0));
}

namespace {

/// The rounded-corner cut shared by the blur programs: `alpha` from the
/// signed distance to a rounded rectangle of `rect_size` and `corner`.
QString rounded_mask_text()
{
    // Meant to be pasted into a `main` that has already declared `alpha`, in a program whose
    // uniforms include `corner` and `rect_size`. `rounded_alpha` is the same formula on the CPU.
    return u"    vec2 p = qt_TexCoord0 * rect_size;\n"_s
           u"    vec2 h = rect_size * 0.5;\n"_s
           u"    vec2 q = abs(p - h) - (h - vec2(corner));\n"_s
           u"    float d = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - corner;\n"_s
           u"    alpha = 1.0 - smoothstep(-1.0, 0.5, d);\n"_s;
}

} // namespace

QString GlassTheme::blur_program_text(double span, double corner)
{
    const int n = span_steps(span);
    // The filter is a square around the centre tap: 4 steps give 9 by 9, or 81 taps, and the limit
    // of 32 gives 4225.
    const int taps = (2 * n + 1) * (2 * n + 1);
    const bool rounded = corner > 0.0;

    QString s;
    s += u"#version 440\n"_s
         u"// Frost of what is already on screen behind the item: a square box filter\n"_s
         u"// over the backdrop texture, then mixed with the tint.\n"_s
         u"layout(location = 0) in vec2 qt_TexCoord0;\n"_s
         u"layout(location = 0) out vec4 fragColor;\n"_s
         u"\n"_s
         u"layout(std140, binding = 0) uniform buf {\n"_s
         u"    mat4 qt_Matrix;\n"_s
         u"    float qt_Opacity;\n"_s
         u"    float radius;\n"_s
         u"    vec4 tint;\n"_s
         u"    vec2 texel;\n"_s;
    // Only the presence of a corner changes the text; its size is a uniform. Materials with
    // corners 8 and 16 therefore share one baked file.
    if (rounded)
        s += u"    float corner;\n"_s
             u"    vec2 rect_size;\n"_s;
    s += u"};\n"_s
         u"\n"_s
         u"layout(binding = 1) uniform sampler2D source;\n"_s
         u"\n"_s;
    s += u"const int SPAN = %1;\n"_s.arg(n);
    // One fixed decimal writes 81 as 81.0, a float literal in the shader.
    s += u"const float TAP_COUNT = %1;\n"_s.arg(QString::number(double(taps), 'f', 1));
    // `radius` spreads the taps further apart without adding any; the cost depends on SPAN alone.
    s += u"\n"_s
         u"void main()\n"_s
         u"{\n"_s
         u"    vec2 stride = texel * radius;\n"_s
         u"    vec3 sum = vec3(0.0);\n"_s
         u"    for (int y = -SPAN; y <= SPAN; ++y) {\n"_s
         u"        for (int x = -SPAN; x <= SPAN; ++x)\n"_s
         u"            sum += texture(source, qt_TexCoord0 + vec2(float(x), float(y)) * stride).rgb;\n"_s
         u"    }\n"_s
         u"    vec3 blurred = sum / TAP_COUNT;\n"_s
         u"    vec3 colour = blurred * (1.0 - tint.a) + tint.rgb * tint.a;\n"_s
         u"    float alpha = 1.0;\n"_s;
    if (rounded)
        s += rounded_mask_text();
    // The colour is multiplied by alpha because Qt Quick blends premultiplied colours.
    s += u"    fragColor = vec4(colour * alpha, alpha) * qt_Opacity;\n"_s
         u"}\n"_s;
    return s;
}

// A single texture read is enough, as blur and tint are already in the picture. `area` holds the
// origin in xy and the size in zw: with 0.25, 0.5, 0.5, 0.25 the panel's far corner reads the
// picture at 0.75, 0.75.
QString GlassTheme::blur_cut_program_text(double corner)
{
    const bool rounded = corner > 0.0;
    QString s;
    s += u"#version 440\n"_s
         u"// One panel's piece of a backdrop that was frosted once for all panels:\n"_s
         u"// `area` is where the panel lies in that picture (0..1 on each axis).\n"_s
         u"layout(location = 0) in vec2 qt_TexCoord0;\n"_s
         u"layout(location = 0) out vec4 fragColor;\n"_s
         u"\n"_s
         u"layout(std140, binding = 0) uniform buf {\n"_s
         u"    mat4 qt_Matrix;\n"_s
         u"    float qt_Opacity;\n"_s
         u"    vec4 area;\n"_s;
    if (rounded)
        s += u"    float corner;\n"_s
             u"    vec2 rect_size;\n"_s;
    s += u"};\n"_s
         u"\n"_s
         u"layout(binding = 1) uniform sampler2D source;\n"_s
         u"\n"_s
         u"void main()\n"_s
         u"{\n"_s
         u"    vec3 colour = texture(source, area.xy + qt_TexCoord0 * area.zw).rgb;\n"_s
         u"    float alpha = 1.0;\n"_s;
    if (rounded)
        s += rounded_mask_text();
    s += u"    fragColor = vec4(colour * alpha, alpha) * qt_Opacity;\n"_s
         u"}\n"_s;
    return s;
}

BlurMaterial GlassTheme::blur_cut_material_unbaked(double corner)
{
    BlurMaterial m;
    m.span = 0;
    m.taps = 1;
    m.rounded = corner > 0.0;
    m.program_text = blur_cut_program_text(corner);
    m.radius = 0.0;
    m.tint = CLEAR;
    // Without a corner the field keeps its default of 16, so check `rounded` before using it.
    if (corner > 0.0)
        m.corner = corner;
    return m;
}

BlurMaterial GlassTheme::blur_cut_material(double corner)
{
    // Baking runs on the calling thread and may wait for the compiler. A caller that cannot wait
    // takes the unbaked record and passes its text to `BlurBaker::bake_later`.
    BlurMaterial m = blur_cut_material_unbaked(corner);
    m.qsb_url = BlurBaker::bake(m.program_text);
    return m;
}

BlurMaterial GlassTheme::blur_material_unbaked(double radius, const Rgba &tint, double span, double corner)
{
    BlurMaterial m;
    // Uses the same rounding as `blur_program_text`, so these values agree with SPAN and TAP_COUNT
    // in the program.
    m.span = span_steps(span);
    m.taps = (2 * m.span + 1) * (2 * m.span + 1);
    m.rounded = corner > 0.0;
    m.program_text = blur_program_text(span, corner);
    m.radius = radius;
    m.tint = tint;
    if (corner > 0.0)
        m.corner = corner;
    return m;
}

BlurMaterial GlassTheme::blur_material(double radius, const Rgba &tint, double span, double corner)
{
    BlurMaterial m = blur_material_unbaked(radius, tint, span, corner);
    m.qsb_url = BlurBaker::bake(m.program_text);
    return m;
}

Rgba GlassTheme::blur_reference(const QImage &screen, QPoint pixel, double radius, const Rgba &tint,
                                double span)
{
    // A missing picture counts as black, which leaves just the tint's share.
    if (screen.isNull())
        return {tint.r * tint.a, tint.g * tint.a, tint.b * tint.a, 1.0};
    const int n = span_steps(span);
    const double cx = pixel.x() + 0.5;
    const double cy = pixel.y() + 0.5;
    double r = 0.0, g = 0.0, b = 0.0;
    for (int y = -n; y <= n; ++y) {
        for (int x = -n; x <= n; ++x) {
            // With 4 steps and radius 2 the taps run from -8 to 8 pixels. A radius of 1.5 puts odd
            // taps halfway between two pixels, which the bilinear read averages.
            const Rgba c = sample_linear(screen, cx + x * radius, cy + y * radius);
            r += c.r;
            g += c.g;
            b += c.b;
        }
    }
    const double count = double((2 * n + 1) * (2 * n + 1));
    // The weights add up to 1: a blurred 0.5 under white at alpha 0.06 gives 0.5 * 0.94 + 0.06 =
    // 0.53.
    const double keep = 1.0 - tint.a;
    return {r / count * keep + tint.r * tint.a, g / count * keep + tint.g * tint.a,
            b / count * keep + tint.b * tint.a, 1.0};
}

double GlassTheme::rounded_alpha(QPointF p, QSizeF rect_size, double corner)
{
    // The programs leave the mask out in this case; running the formula with corner 0 would still
    // soften the straight edges.
    if (corner <= 0.0)
        return 1.0;
    // `d` is the distance to the rounded outline, negative inside. For 320 by 200 with corner 16,
    // the point 0, 0 has q = 16, 16 and d of about 6.6, so coverage 0; the middle of the left edge
    // has d = 0 and coverage of about 0.26.
    const double hx = rect_size.width() / 2.0;
    const double hy = rect_size.height() / 2.0;
    const double qx = std::abs(p.x() - hx) - (hx - corner);
    const double qy = std::abs(p.y() - hy) - (hy - corner);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    const double d = outside + std::min(std::max(qx, qy), 0.0) - corner;
    return 1.0 - smoothstep(-1.0, 0.5, d);
}
