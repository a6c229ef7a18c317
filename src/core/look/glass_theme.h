#pragma once

#include <QColor>
#include <QImage>
#include <QLoggingCategory>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

Q_DECLARE_LOGGING_CATEGORY(lc_look)

/// A colour as four reals 0..1, kept exact so the look's numbers survive
/// (QColor rounds every channel to 16 bits).
struct Rgba
{
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;

    constexpr bool is_clear() const { return a <= 0.0; }
    QColor to_color() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
    static Rgba from_color(const QColor &c) { return {c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }
    friend constexpr bool operator==(const Rgba &, const Rgba &) = default;
};

/// One box look: fill, corners, border, content margins and drop shadow.
/// Every part left out stays zero or transparent, so a default record draws
/// nothing at all.
struct GlassStyle
{
    Rgba bg;
    double radius = 0.0;
    double border_width = 0.0;
    Rgba border;
    double margin_left = 0.0;
    double margin_right = 0.0;
    double margin_top = 0.0;
    double margin_bottom = 0.0;
    Rgba shadow;
    double shadow_size = 0.0;
    double shadow_x = 0.0;
    double shadow_y = 0.0;

    bool is_empty() const;
    void set_margins(double all) { margin_left = margin_right = margin_top = margin_bottom = all; }
    /// Keys as QML reads them; colours become QColor.
    QVariantMap to_map() const;
    friend bool operator==(const GlassStyle &, const GlassStyle &) = default;
};

/// The overrides one frosted button (or tab) gets: a box per state and its
/// text colours.
struct ButtonStyle
{
    GlassStyle normal;
    GlassStyle hover;
    GlassStyle pressed;
    GlassStyle focus;
    Rgba text;
    Rgba hover_text;
    int font_size = 0;

    QVariantMap to_map() const;
};

/// The look of one kind of control inside a theme. States and colours the
/// kind does not use stay empty / transparent.
struct ControlStyle
{
    GlassStyle normal;
    GlassStyle hover;
    GlassStyle pressed;
    GlassStyle disabled;
    GlassStyle focus;
    Rgba text;
    Rgba hover_text;
    Rgba pressed_text;
    Rgba disabled_text;
    Rgba placeholder;
    Rgba caret;
    int font_size = 0;

    QVariantMap to_map() const;
};

/// A whole theme: what every glass control inside one container draws.
struct ThemeRecord
{
    int default_font_size = 0;
    ControlStyle button;
    ControlStyle menu_button;
    ControlStyle picker;
    ControlStyle panel;
    ControlStyle container;
    ControlStyle popup_panel;
    ControlStyle text_input;
    ControlStyle label;
    ControlStyle switch_control;
    ControlStyle link_button;

    QVariantMap to_map() const;
};

/// A backdrop blur ready for a ShaderEffect: the program, where its baked
/// form lives, and the uniform values to feed it.
struct BlurMaterial
{
    QString program_text;
    QUrl qsb_url; ///< empty when baking failed; the caller then draws no blur
    int span = 0;
    int taps = 1;
    bool rounded = false;
    double radius = 2.0;
    Rgba tint{1.0, 1.0, 1.0, 0.06};
    double corner = 16.0;
    QSizeF rect_size{320.0, 200.0};

    QVariantMap to_map() const;
};

/// The frosted-glass look as plain records: palette, boxes, button and tab
/// overrides, the full theme and the backdrop blur. No state.
class GlassTheme
{
public:
    GlassTheme() = delete;

    static constexpr Rgba EDGE{1.0, 1.0, 1.0, 0.22};
    static constexpr Rgba TEXT{1.0, 1.0, 1.0, 0.94};
    static constexpr Rgba MUTED{1.0, 1.0, 1.0, 0.62};
    static constexpr Rgba ACCENT{0.36, 0.62, 1.0, 1.0};
    static constexpr Rgba WHITE{1.0, 1.0, 1.0, 1.0};
    static constexpr Rgba CLEAR{0.0, 0.0, 0.0, 0.0};

    static GlassStyle flat(const Rgba &bg, double radius, const Rgba &border = CLEAR, double bw = 0.0);
    static GlassStyle frost(double radius = 16.0, double alpha = 0.12);
    static GlassStyle frost_hover(double radius = 16.0);
    static ButtonStyle style_button(bool primary = false, double radius = 14.0);
    static ButtonStyle style_tab(bool active = false);
    static ThemeRecord build();

    /// Whole taps per side of the box filter for a requested span.
    static int span_steps(double span);
    /// Fragment program (GLSL 440) of the backdrop blur; each span and the
    /// presence of a rounded corner give their own text.
    static QString blur_program_text(double span, double corner);
    /// The material with its program baked (cached by program text).
    static BlurMaterial blur_material(double radius = 2.0, const Rgba &tint = {1.0, 1.0, 1.0, 0.06},
                                      double span = 4.0, double corner = 0.0);
    /// The same record without baking (`qsb_url` empty), for a caller that
    /// bakes later or needs only the values.
    static BlurMaterial blur_material_unbaked(double radius = 2.0, const Rgba &tint = {1.0, 1.0, 1.0, 0.06},
                                      double span = 4.0, double corner = 0.0);
    /// Fragment program that shows one panel's rectangle (uniform `area`)
    /// of a backdrop already blurred and tinted once for every panel over
    /// it, cut by the rounded mask when corner > 0.
    static QString blur_cut_program_text(double corner);
    /// That program baked; `radius` and `tint` are unused (0, clear).
    static BlurMaterial blur_cut_material(double corner = 0.0);
    static BlurMaterial blur_cut_material_unbaked(double corner = 0.0);

    /// What the blur program computes for one screen pixel, on the CPU: the
    /// premultiplied-free colour before the rounded mask (alpha 1).
    static Rgba blur_reference(const QImage &screen, QPoint pixel, double radius, const Rgba &tint,
                               double span);
    /// Coverage of the rounded mask at `p` (item pixels) for a rectangle of
    /// `rect_size`; 1 everywhere when corner <= 0.
    static double rounded_alpha(QPointF p, QSizeF rect_size, double corner);
};
