/*
 * Checks the glass look with tables that pair what GlassTheme returns with numbers written out by
 * hand. Style rows go through the near overloads, which compare structs field by field, and
 * describe turns a mismatch into readable text. The blur tests follow one chain: blur_program_text
 * produces shader source, BlurBaker compiles it to a file, and inspect reads that file back. The
 * pixel tests run blur_reference and rounded_alpha on small inputs whose results can be worked out
 * on paper. Tests share the baker's cache directory and bake count: init replaces the directory,
 * so file listings start empty, while the count is only compared with a value read earlier in the
 * same test.
 */
#include "look/blur_baker.h"
#include "look/glass_theme.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

// Registers the struct with the meta-type system so that addColumn and QFETCH can carry it by
// value in the tables below.
Q_DECLARE_METATYPE(GlassStyle)
Q_DECLARE_METATYPE(Rgba)

namespace {

bool near(double a, double b)
{
    // The tolerance is absolute because many fields are 0, where a relative comparison would
    // demand an exact match. It absorbs the rounding of a product such as 0.36 * 0.88 against the
    // written 0.3168, yet still tells 0.12 from 0.14.
    return std::abs(a - b) < 1e-9;
}

// Alpha gets no special role: {1, 1, 1, 0} and {0, 0, 0, 0} count as different although neither
// would show.
bool near(const Rgba &a, const Rgba &b)
{
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

// A field added to GlassStyle has to be added here and in describe too, otherwise the tables pass
// whatever its value is. Fields that draw nothing still count, so a border colour left over beside
// a zero width is a mismatch.
bool near(const GlassStyle &a, const GlassStyle &b)
{
    return near(a.bg, b.bg) && near(a.radius, b.radius) && near(a.border_width, b.border_width)
           && near(a.border, b.border) && near(a.margin_left, b.margin_left)
           && near(a.margin_right, b.margin_right) && near(a.margin_top, b.margin_top)
           && near(a.margin_bottom, b.margin_bottom) && near(a.shadow, b.shadow)
           && near(a.shadow_size, b.shadow_size) && near(a.shadow_x, b.shadow_x)
           && near(a.shadow_y, b.shadow_y);
}

QByteArray describe(const Rgba &c)
{
    // QByteArray::number prints six significant digits by default, so 0.3 and 0.3000001 look alike
    // in a failure message although near tells them apart.
    return QByteArray::number(c.r) + ',' + QByteArray::number(c.g) + ',' + QByteArray::number(c.b) + ','
           + QByteArray::number(c.a);
}

QByteArray describe(const GlassStyle &s)
{
    // Margins are printed left, right, top, bottom, the order in which near compares them.
    return "bg(" + describe(s.bg) + ") r" + QByteArray::number(s.radius) + " bw" + QByteArray::number(s.border_width)
           + " border(" + describe(s.border) + ") m(" + QByteArray::number(s.margin_left) + ','
           + QByteArray::number(s.margin_right) + ',' + QByteArray::number(s.margin_top) + ','
           + QByteArray::number(s.margin_bottom) + ") shadow(" + describe(s.shadow) + ") size"
           + QByteArray::number(s.shadow_size) + " at(" + QByteArray::number(s.shadow_x) + ','
           + QByteArray::number(s.shadow_y) + ')';
}

// Written out in full so every field of the expectation is visible in the table.
GlassStyle box(Rgba bg, double radius, Rgba border, double bw, double margins, Rgba shadow = {},
               double shadow_size = 0, double sx = 0, double sy = 0)
{
    GlassStyle s;
    s.bg = bg;
    s.radius = radius;
    s.border = border;
    s.border_width = bw;
    // One number serves all four sides, so a style with uneven margins cannot be expressed through
    // this helper and would need its fields set one by one.
    s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = margins;
    s.shadow = shadow;
    s.shadow_size = shadow_size;
    s.shadow_x = sx;
    s.shadow_y = sy;
    return s;
}

// Column split is the first white one: with w 20 and split 10, columns 0 to 9 are black and 10 to
// 19 white. Rows are identical, so a blur over this picture depends on the horizontal taps alone.
QImage half_black_white(int w, int h, int split)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < split ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return img;
}

} // namespace

/// Style records, the blur program and its baking, and the CPU reference of the blur.
class TestGlassTheme : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void styles_data();
    void styles();
    void empty_styles_draw_nothing();
    void button_texts_data();
    void button_texts();
    void theme_colours();
    void program_taps_data();
    void program_taps();
    void program_declarations_data();
    void program_declarations();
    void bake_once_per_text();
    void bake_later_off_the_interface_thread();
    void baked_file_loads_data();
    void baked_file_loads();
    void broken_program_gives_no_url();
    void material_values_data();
    void material_values();
    void reference_blur_data();
    void reference_blur();
    void rounded_mask_data();
    void rounded_mask();

private:
    // Owns the directory the baker writes to. QTemporaryDir deletes its folder when destroyed, so
    // files baked in one test are gone once the next init replaces it.
    std::unique_ptr<QTemporaryDir> _cache;
};

// Qt Test calls this before each test function and before each data row, which is why tests may
// assert the exact list of files in the cache directory. The baker must be pointed at the new path
// each time, as the previous folder is removed by the assignment.
void TestGlassTheme::init()
{
    _cache = std::make_unique<QTemporaryDir>();
    BlurBaker::set_cache_dir(_cache->path());
}

void TestGlassTheme::styles_data()
{
    QTest::addColumn<GlassStyle>("actual");
    QTest::addColumn<GlassStyle>("expected");
    const Rgba white_border{1, 1, 1, 0.2};
    const Rgba accent = GlassTheme::ACCENT;

    // Frost takes radius and fill alpha as arguments; the custom row changes both and expects
    // border and shadow to stay the same.
    QTest::newRow("frost defaults") << GlassTheme::frost()
                                    << box({1, 1, 1, 0.12}, 16, white_border, 1, 0, {0, 0, 0, 0.3}, 14, 0, 6);
    QTest::newRow("frost custom") << GlassTheme::frost(22, 0.15)
                                  << box({1, 1, 1, 0.15}, 22, white_border, 1, 0, {0, 0, 0, 0.3}, 14, 0, 6);
    // Hovering raises the pane: the shadow grows from size 14 at offset 6 to size 16 at offset 8,
    // and the border changes from faint white to a blue of alpha 0.85.
    QTest::newRow("frost hover") << GlassTheme::frost_hover()
                                 << box({1, 1, 1, 0.2}, 16, {0.36, 0.62, 1.0, 0.85}, 1, 0, {0, 0, 0, 0.34}, 16, 0, 8);
    QTest::newRow("flat plain") << GlassTheme::flat({0.1, 0.2, 0.3, 0.4}, 9)
                                << box({0.1, 0.2, 0.3, 0.4}, 9, {}, 0, 0);
    // With width 0 the red border passed in must come back as the default colour, not merely go
    // undrawn, because near compares the colour as well.
    QTest::newRow("flat border colour ignored without width")
        << GlassTheme::flat({0.1, 0.2, 0.3, 0.4}, 9, {1, 0, 0, 1}, 0) << box({0.1, 0.2, 0.3, 0.4}, 9, {}, 0, 0);
    QTest::newRow("flat with border") << GlassTheme::flat({0.1, 0.2, 0.3, 0.4}, 9, {1, 0, 0, 1}, 2)
                                      << box({0.1, 0.2, 0.3, 0.4}, 9, {1, 0, 0, 1}, 2, 0);

    const ButtonStyle primary = GlassTheme::style_button(true);
    const Rgba pb{1, 1, 1, 0.3};
    QTest::newRow("primary normal") << primary.normal << box({0.36, 0.62, 1.0, 0.92}, 14, pb, 1, 12);
    QTest::newRow("primary hover") << primary.hover << box({0.46, 0.7, 1.0, 1.0}, 14, pb, 1, 12);
    // Pressed is the normal fill with red, green and blue multiplied by 0.88 and alpha left alone:
    // 0.36 becomes 0.3168, 0.62 becomes 0.5456, 1.0 becomes 0.88, and alpha stays 0.92.
    QTest::newRow("primary pressed") << primary.pressed << box({0.3168, 0.5456, 0.88, 0.92}, 14, pb, 1, 12);
    QTest::newRow("primary focus") << primary.focus << GlassStyle{};
    const ButtonStyle plain = GlassTheme::style_button(false, 20);
    const Rgba ob{1, 1, 1, 0.24};
    QTest::newRow("ordinary normal") << plain.normal << box({1, 1, 1, 0.14}, 20, ob, 1, 12);
    QTest::newRow("ordinary hover") << plain.hover << box({1, 1, 1, 0.22}, 20, ob, 1, 12);
    // The same 0.88 factor on a white fill gives 0.88 for each colour channel, again with the
    // normal alpha of 0.14.
    QTest::newRow("ordinary pressed") << plain.pressed << box({0.88, 0.88, 0.88, 0.14}, 20, ob, 1, 12);

    const ButtonStyle on = GlassTheme::style_tab(true);
    const ButtonStyle off = GlassTheme::style_tab(false);
    QTest::newRow("tab active normal") << on.normal << box({1, 1, 1, 0.22}, 22, {0.36, 0.62, 1.0, 0.9}, 1, 10);
    QTest::newRow("tab active hover") << on.hover << box({1, 1, 1, 0.28}, 22, {0.36, 0.62, 1.0, 0.9}, 1, 10);
    // Tabs darken by 0.9 rather than the 0.88 of buttons. Hover differs from normal only in fill
    // alpha, 0.28 against 0.22, so the border keeps marking the active tab.
    QTest::newRow("tab active pressed") << on.pressed << box({0.9, 0.9, 0.9, 0.22}, 22, {0.36, 0.62, 1.0, 0.9}, 1, 10);
    QTest::newRow("tab inactive normal") << off.normal << box({1, 1, 1, 0.1}, 22, white_border, 1, 10);
    QTest::newRow("tab inactive hover") << off.hover << box({1, 1, 1, 0.18}, 22, white_border, 1, 10);
    QTest::newRow("tab inactive pressed") << off.pressed << box({0.9, 0.9, 0.9, 0.1}, 22, white_border, 1, 10);
    QTest::newRow("tab focus") << off.focus << GlassStyle{};

    const ThemeRecord t = GlassTheme::build();
    QTest::newRow("theme button normal") << t.button.normal << box({1, 1, 1, 0.12}, 12, {1, 1, 1, 0.22}, 1, 10);
    QTest::newRow("theme button hover") << t.button.hover << box({1, 1, 1, 0.2}, 12, {1, 1, 1, 0.3}, 1, 10);
    // In the theme's own buttons a press lowers the fill alpha from 0.12 to 0.08 and switches the
    // border to the accent, instead of darkening the colour as style_button does.
    QTest::newRow("theme button pressed") << t.button.pressed << box({1, 1, 1, 0.08}, 12, accent, 1, 10);
    QTest::newRow("theme button disabled") << t.button.disabled << box({1, 1, 1, 0.05}, 12, {1, 1, 1, 0.1}, 1, 10);
    QTest::newRow("theme button focus") << t.button.focus << GlassStyle{};
    QTest::newRow("theme menu button pressed") << t.menu_button.pressed << box({1, 1, 1, 0.08}, 12, accent, 1, 10);
    QTest::newRow("theme picker disabled") << t.picker.disabled << box({1, 1, 1, 0.05}, 12, {1, 1, 1, 0.1}, 1, 10);
    // One expected style serves three records, so panel, container and popup panel have to change
    // together or this table must be split.
    const GlassStyle panel = box({1, 1, 1, 0.1}, 16, GlassTheme::EDGE, 1, 0, {0, 0, 0, 0.3}, 10, 0, 5);
    QTest::newRow("theme panel") << t.panel.normal << panel;
    QTest::newRow("theme container") << t.container.normal << panel;
    QTest::newRow("theme popup panel") << t.popup_panel.normal << panel;
    QTest::newRow("theme input normal") << t.text_input.normal << box({1, 1, 1, 0.1}, 10, {1, 1, 1, 0.2}, 1, 10);
    QTest::newRow("theme input focus") << t.text_input.focus << box({1, 1, 1, 0.14}, 10, accent, 1, 10);
}

void TestGlassTheme::styles()
{
    QFETCH(GlassStyle, actual);
    QFETCH(GlassStyle, expected);
    QVERIFY2(near(actual, expected), "got " + describe(actual) + "\nwanted " + describe(expected));
}

void TestGlassTheme::empty_styles_draw_nothing()
{
    // Emptiness is checked on a default style, on focus styles and, through to_map, on the flag
    // handed on to QML. The two negated checks guard against a test that calls everything empty.
    QVERIFY(GlassStyle{}.is_empty());
    QVERIFY(GlassTheme::style_button(true).focus.is_empty());
    QVERIFY(GlassTheme::build().button.focus.is_empty());
    QVERIFY(!GlassTheme::frost().is_empty());
    // A border alone is something to draw.
    QVERIFY(!GlassTheme::flat(GlassTheme::CLEAR, 4, GlassTheme::EDGE, 1).is_empty());
    QCOMPARE(GlassTheme::style_tab().focus.to_map().value(u"empty"_s).toBool(), true);
}

void TestGlassTheme::button_texts_data()
{
    QTest::addColumn<bool>("tab");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("font_size");
    // The flag column means primary for a button and active for a tab. It changes fills and
    // borders but not the text, so both rows of each kind expect the same white and the same size.
    QTest::newRow("primary button") << false << true << 24;
    QTest::newRow("ordinary button") << false << false << 24;
    QTest::newRow("active tab") << true << true << 15;
    QTest::newRow("inactive tab") << true << false << 15;
}

void TestGlassTheme::button_texts()
{
    QFETCH(bool, tab);
    QFETCH(bool, flag);
    QFETCH(int, font_size);
    const ButtonStyle b = tab ? GlassTheme::style_tab(flag) : GlassTheme::style_button(flag);
    QVERIFY(near(b.text, GlassTheme::WHITE));
    QVERIFY(near(b.hover_text, GlassTheme::WHITE));
    QCOMPARE(b.font_size, font_size);
}

void TestGlassTheme::theme_colours()
{
    const ThemeRecord t = GlassTheme::build();
    QCOMPARE(t.default_font_size, 16);
    for (const ControlStyle *c : {&t.button, &t.menu_button, &t.picker}) {
        QVERIFY(near(c->text, GlassTheme::TEXT));
        QVERIFY(near(c->hover_text, {1, 1, 1, 1}));
        QVERIFY(near(c->disabled_text, {1, 1, 1, 0.35}));
        // A clear pressed_text stands for no colour of its own. The map reports that as
        // has_pressed_text false, checked at the end of this test, so a reader need not tell an
        // unset colour from a transparent one.
        QVERIFY(c->pressed_text.is_clear());
        QCOMPARE(c->font_size, 16);
    }
    QVERIFY(near(t.text_input.text, {1, 1, 1, 0.94}));
    QVERIFY(near(t.text_input.placeholder, {1, 1, 1, 0.62}));
    QVERIFY(near(t.text_input.caret, {1, 1, 1, 1}));
    QCOMPARE(t.text_input.font_size, 17);
    QVERIFY(near(t.label.text, GlassTheme::TEXT));
    QCOMPARE(t.label.font_size, 16);
    QVERIFY(near(t.switch_control.text, GlassTheme::TEXT));
    QVERIFY(near(t.link_button.text, {0.75, 0.86, 1.0, 1.0}));
    // The map QML reads carries the same record.
    const QVariantMap m = t.to_map();
    QCOMPARE(m.value(u"text_input"_s).toMap().value(u"font_size"_s).toInt(), 17);
    QCOMPARE(m.value(u"button"_s).toMap().value(u"has_pressed_text"_s).toBool(), false);
}

void TestGlassTheme::program_taps_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("span_line");
    QTest::addColumn<QString>("count_line");
    // The blur samples a square of (2 * SPAN + 1) taps a side: span 2 gives 5 * 5 = 25 and span 4
    // gives 9 * 9 = 81. Both numbers are constants in the source text, so they can be matched as
    // whole lines.
    QTest::newRow("0") << 0.0 << u"const int SPAN = 0;"_s << u"const float TAP_COUNT = 1.0;"_s;
    QTest::newRow("2") << 2.0 << u"const int SPAN = 2;"_s << u"const float TAP_COUNT = 25.0;"_s;
    QTest::newRow("3") << 3.0 << u"const int SPAN = 3;"_s << u"const float TAP_COUNT = 49.0;"_s;
    QTest::newRow("4") << 4.0 << u"const int SPAN = 4;"_s << u"const float TAP_COUNT = 81.0;"_s;
    // The fraction is cut, not rounded: 3.9 becomes 3, hence 7 * 7 = 49 taps. A negative span is
    // raised to 0, which leaves the single centre tap.
    QTest::newRow("fraction keeps whole part") << 3.9 << u"const int SPAN = 3;"_s << u"const float TAP_COUNT = 49.0;"_s;
    QTest::newRow("negative acts as 0") << -2.0 << u"const int SPAN = 0;"_s << u"const float TAP_COUNT = 1.0;"_s;
}

void TestGlassTheme::program_taps()
{
    QFETCH(double, span);
    QFETCH(QString, span_line);
    QFETCH(QString, count_line);
    // Rounding must not alter the sampling, so a square and a rounded program are both searched
    // for the same two lines.
    for (double corner : {0.0, 12.0}) {
        const QString text = GlassTheme::blur_program_text(span, corner);
        QVERIFY2(text.contains(span_line), qPrintable(text));
        QVERIFY2(text.contains(count_line), qPrintable(text));
    }
}

void TestGlassTheme::program_declarations_data()
{
    QTest::addColumn<double>("corner");
    QTest::addColumn<bool>("rounded");
    QTest::newRow("square") << 0.0 << false;
    QTest::newRow("negative corner is square") << -4.0 << false;
    QTest::newRow("rounded") << 16.0 << true;
}

void TestGlassTheme::program_declarations()
{
    QFETCH(double, corner);
    QFETCH(bool, rounded);
    const QString text = GlassTheme::blur_program_text(2, corner);
    QVERIFY(text.startsWith(u"#version 440\n"_s));
    // The match runs on from the opening of the block, which pins the order as well as the names:
    // qt_Matrix and qt_Opacity are the members Qt Quick fills in itself, and in std140 the matrix
    // takes the first 64 bytes.
    QVERIFY(text.contains(u"layout(std140, binding = 0) uniform buf {\n    mat4 qt_Matrix;\n    float qt_Opacity;\n"_s));
    QVERIFY(text.contains(u"layout(binding = 1) uniform sampler2D source;"_s));
    QVERIFY(text.contains(u"    float radius;\n"_s));
    QVERIFY(text.contains(u"    vec4 tint;\n"_s));
    QVERIFY(text.contains(u"    vec2 texel;\n"_s));
    // The corner uniforms and the smoothstep edge appear only in a rounded program, whereas the
    // alpha = 1.0 start value is in both.
    QCOMPARE(text.contains(u"    float corner;\n"_s), rounded);
    QCOMPARE(text.contains(u"    vec2 rect_size;\n"_s), rounded);
    QCOMPARE(text.contains(u"smoothstep(-1.0, 0.5, d)"_s), rounded);
    QCOMPARE(text.contains(u"float alpha = 1.0;"_s), true);
    // Equal arguments must give identical text, since the baker recognises a program by its text
    // and any variation would cause another bake.
    QCOMPARE(text, GlassTheme::blur_program_text(2, corner));
}

void TestGlassTheme::bake_once_per_text()
{
    const QString text = GlassTheme::blur_program_text(3, 0);
    // Taken before the first bake, as the count keeps running across tests. The program for span 3
    // and corner 0 must not be baked by an earlier test here, or the increase might not be one.
    const int before = BlurBaker::bake_count();
    const QUrl first = BlurBaker::bake(text);
    const QUrl second = BlurBaker::bake(GlassTheme::blur_program_text(3, 0));
    QVERIFY(first.isLocalFile());
    QCOMPARE(second, first);
    QCOMPARE(BlurBaker::bake_count(), before + 1);
    // The file name is derived from the program text, so the directory must hold that single name
    // and no leftovers from the bake.
    QCOMPARE(QDir(_cache->path()).entryList(QDir::Files), QStringList{BlurBaker::file_name_for(text)});

    // Another span is another program, hence another file.
    const QUrl other = BlurBaker::bake(GlassTheme::blur_program_text(2, 0));
    QVERIFY(other.isLocalFile());
    QVERIFY(other != first);
    QCOMPARE(QDir(_cache->path()).entryList(QDir::Files).size(), 2);
}

// The interface asks without waiting: a program never baked is not there
// yet, is baked once by a worker however often it is asked for meanwhile,
// and then read from the cache, also by a later run (a fresh process reads
// the file: the in-process table is not needed).
void TestGlassTheme::bake_later_off_the_interface_thread()
{
    const QString text = GlassTheme::blur_program_text(4, 12);
    // Holds only while no earlier test bakes span 4 with corner 12; choose a pair of values not
    // used elsewhere when changing this.
    QVERIFY(BlurBaker::baked(text).isEmpty());
    const int before = BlurBaker::bake_count();
    QObject asker;
    QList<QUrl> heard;
    QList<Qt::HANDLE> threads;
    // Three requests go out before the event loop runs again, so none of them can have been
    // answered yet. Each must get its own callback while the bake count rises by one.
    for (int i = 0; i < 3; ++i) {
        BlurBaker::bake_later(text, &asker, [&](const QUrl &url) {
            heard.append(url);
            threads.append(QThread::currentThreadId());
        });
    }
    {
        // One gone before the bake ends hears nothing.
        QObject gone;
        BlurBaker::bake_later(text, &gone, [&](const QUrl &url) { heard.append(url); });
    }
    // QTRY_COMPARE runs the event loop while it waits, which the callbacks need to reach this
    // thread. The extra 50 ms then give a wrongly kept fourth callback, the one for the destroyed
    // object, time to show up.
    QTRY_COMPARE(heard.size(), 3);
    QTest::qWait(50);
    QCOMPARE(heard.size(), 3);
    QVERIFY(heard.constFirst().isLocalFile());
    QCOMPARE(heard.count(heard.constFirst()), 3);
    // Although a worker bakes, callbacks must arrive on the thread that asked, so interface code
    // can use the URL directly. All three recorded ids have to equal this thread's.
    QCOMPARE(threads.count(QThread::currentThreadId()), 3);
    QCOMPARE(BlurBaker::bake_count(), before + 1);
    QCOMPARE(BlurBaker::baked(text), heard.constFirst());
    // What a later start finds: the file, read back as a valid program.
    QVERIFY(BlurBaker::inspect(heard.constFirst().toLocalFile()).valid);
}

void TestGlassTheme::baked_file_loads_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("corner");
    QTest::newRow("span 0 square") << 0.0 << 0.0;
    QTest::newRow("span 2 rounded") << 2.0 << 16.0;
    QTest::newRow("span 4 square") << 4.0 << 0.0;
}

void TestGlassTheme::baked_file_loads()
{
    QFETCH(double, span);
    QFETCH(double, corner);
    const QUrl url = BlurBaker::bake(GlassTheme::blur_program_text(span, corner));
    QVERIFY(url.isLocalFile());
    const BlurBaker::QsbSummary qsb = BlurBaker::inspect(url.toLocalFile());
    QVERIFY(qsb.valid);
    QVERIFY(qsb.fragment_stage);
    // Each graphics backend picks its own variant from the file: SPIR-V for Vulkan, GLSL 100 es
    // for OpenGL ES, 120 and 150 for desktop OpenGL. On failure the message lists the variants
    // that were found.
    for (const QString &v : {u"spirv 100"_s, u"glsl 100 es"_s, u"glsl 120"_s, u"glsl 150"_s})
        QVERIFY2(qsb.variants.contains(v), qPrintable(qsb.variants.join(u", "_s)));
}

void TestGlassTheme::broken_program_gives_no_url()
{
    LogCapture log;
    const QUrl url = BlurBaker::bake(u"#version 440\nvoid main() { undeclared = 1.0; }\n"_s);
    QVERIFY(url.isEmpty());
    QVERIFY(log.contains(u"did not compile"_s));
    // A failed compile must leave no file behind, as a later lookup could otherwise take it for a
    // finished program. The last check shows that inspect answers a missing file with valid false.
    QVERIFY(QDir(_cache->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!BlurBaker::inspect(_cache->path() + u"/missing.qsb"_s).valid);
}

void TestGlassTheme::material_values_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<Rgba>("tint");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("corner");
    QTest::addColumn<double>("expected_corner");
    QTest::addColumn<int>("taps");
    // Corner 0 still yields 16 in the material's corner field, while rounded is judged from the
    // corner passed in and stays false. The tap count follows the span: 4 gives 81, 2 gives 25,
    // and -1 acts as 0 and gives 1.
    QTest::newRow("defaults") << 2.0 << Rgba{1, 1, 1, 0.06} << 4.0 << 0.0 << 16.0 << 81;
    QTest::newRow("panel blur") << 3.0 << Rgba{1, 1, 1, 0.08} << 2.0 << 22.0 << 22.0 << 25;
    QTest::newRow("negative span") << 1.5 << Rgba{0, 0, 0, 0.5} << -1.0 << 0.0 << 16.0 << 1;
}

void TestGlassTheme::material_values()
{
    QFETCH(double, radius);
    QFETCH(Rgba, tint);
    QFETCH(double, span);
    QFETCH(double, corner);
    QFETCH(double, expected_corner);
    QFETCH(int, taps);
    const BlurMaterial m = GlassTheme::blur_material(radius, tint, span, corner);
    QVERIFY(m.qsb_url.isLocalFile());
    QCOMPARE(m.program_text, GlassTheme::blur_program_text(span, corner));
    QCOMPARE(m.radius, radius);
    QVERIFY(near(m.tint, tint));
    QCOMPARE(m.corner, expected_corner);
    QCOMPARE(m.rounded, corner > 0);
    QCOMPARE(m.taps, taps);
    QCOMPARE(m.rect_size, QSizeF(320, 200));
    QCOMPARE(m.to_map().value(u"url"_s).toUrl(), m.qsb_url);
}

void TestGlassTheme::reference_blur_data()
{
    QTest::addColumn<QImage>("screen");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<double>("radius");
    QTest::addColumn<Rgba>("tint");
    QTest::addColumn<double>("span");
    QTest::addColumn<Rgba>("expected");

    QImage solid(8, 8, QImage::Format_RGB32);
    solid.fill(QColor(51, 102, 153)); // 0.2, 0.4, 0.6
    const Rgba tint{1, 1, 1, 0.06};
    const Rgba none{0, 0, 0, 0};
    // With a single tap the result is colour * (1 - tint alpha) + tint * tint alpha: for red, 0.2
    // * 0.94 + 0.06 = 0.248.
    QTest::newRow("span 0 mixes the pixel with the tint")
        << solid << QPoint(3, 3) << 2.0 << tint << 0.0 << Rgba{0.2 * 0.94 + 0.06, 0.4 * 0.94 + 0.06, 0.6 * 0.94 + 0.06, 1};
    QTest::newRow("negative span acts as 0")
        << solid << QPoint(3, 3) << 2.0 << tint << -3.0 << Rgba{0.2 * 0.94 + 0.06, 0.4 * 0.94 + 0.06, 0.6 * 0.94 + 0.06, 1};

    // Black for x < 10, white from 10: a 5 x 5 box around the edge.
    const QImage edge = half_black_white(20, 20, 10);
    // At x 9 with span 2 and radius 1 the taps fall on columns 7 to 11, of which 10 and 11 are
    // white: 2 / 5 = 0.4. One pixel further right, columns 8 to 12 hold three white ones.
    QTest::newRow("two of five columns white") << edge << QPoint(9, 5) << 1.0 << none << 2.0 << Rgba{0.4, 0.4, 0.4, 1};
    QTest::newRow("three of five columns white") << edge << QPoint(10, 5) << 1.0 << none << 2.0 << Rgba{0.6, 0.6, 0.6, 1};
    // Radius is the distance between taps: from x 6 in steps of 2 they hit columns 2, 4, 6, 8 and
    // 10. Only column 10 is white, which makes 1 / 5; with radius 1 the result would be 0.
    QTest::newRow("radius spreads the taps") << edge << QPoint(6, 5) << 2.0 << none << 2.0 << Rgba{0.2, 0.2, 0.2, 1};
    QTest::newRow("far from the edge stays black") << edge << QPoint(2, 5) << 1.0 << none << 2.0 << Rgba{0, 0, 0, 1};
    // The average 0.4 is halved to 0.2 by a tint of alpha 0.5, and blue then gains 0.5 to reach
    // 0.7.
    QTest::newRow("tint over the average") << edge << QPoint(9, 5) << 1.0 << Rgba{0, 0, 1, 0.5} << 2.0
                                           << Rgba{0.2, 0.2, 0.7, 1};
    // Taps past the picture repeat its border pixels.
    const QImage narrow = half_black_white(4, 1, 1);
    // Columns -1, 0 and 1 are read. Column -1 repeats black column 0, so one tap in three is
    // white. The picture is one pixel high, so the taps above and below repeat the same row.
    QTest::newRow("edge clamps") << narrow << QPoint(0, 0) << 1.0 << none << 1.0 << Rgba{1.0 / 3, 1.0 / 3, 1.0 / 3, 1};
    // Half a pixel between a black and a white pixel reads their mean.
    QTest::newRow("linear filtering") << narrow << QPoint(0, 0) << 0.5 << none << 1.0
                                      << Rgba{(0 + 0 + 0.5) / 3, (0 + 0 + 0.5) / 3, (0 + 0 + 0.5) / 3, 1};
}

void TestGlassTheme::reference_blur()
{
    QFETCH(QImage, screen);
    QFETCH(QPoint, pixel);
    QFETCH(double, radius);
    QFETCH(Rgba, tint);
    QFETCH(double, span);
    QFETCH(Rgba, expected);
    const Rgba got = GlassTheme::blur_reference(screen, pixel, radius, tint, span);
    // 8-bit input: allow a rounding step.
    const auto close = [](double a, double b) { return std::abs(a - b) < 1.0 / 255; };
    // Alpha is compared exactly: the reference always returns an opaque pixel here, whatever the
    // tint's alpha.
    QVERIFY2(close(got.r, expected.r) && close(got.g, expected.g) && close(got.b, expected.b) && got.a == 1.0,
             "got " + describe(got) + " wanted " + describe(expected));
}

void TestGlassTheme::rounded_mask_data()
{
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<double>("corner");
    QTest::addColumn<double>("alpha");
    const double inv_sqrt2 = 1.0 / std::sqrt(2.0);
    // Corner circle of radius 20 centred at (20, 20) in a 300 x 200 rectangle.
    auto on_arc = [&](double distance) {
        // Walks from the circle's centre towards the rectangle's corner. Both coordinates shrink
        // by distance / sqrt(2), so the point lies exactly that far from (20, 20).
        return QPointF(20 - distance * inv_sqrt2, 20 - distance * inv_sqrt2);
    };
    QTest::newRow("square: the very corner is covered") << QPointF(0, 0) << 0.0 << 1.0;
    QTest::newRow("centre") << QPointF(150, 100) << 20.0 << 1.0;
    QTest::newRow("cut corner") << QPointF(0.5, 0.5) << 20.0 << 0.0;
    QTest::newRow("0.6 px outside the arc") << on_arc(20.6) << 20.0 << 0.0;
    QTest::newRow("1.1 px inside the arc") << on_arc(18.9) << 20.0 << 1.0;
    // On the outline the signed distance d is 0. The edge is 1 - smoothstep(-1, 0.5, d): t = 1 /
    // 1.5 = 2 / 3, and t * t * (3 - 2t) = 4 / 9 * 5 / 3 = 20 / 27, leaving an alpha of about
    // 0.259. Points beyond 0.5 outside give 0 and points deeper than 1 inside give 1, which the
    // 0.6 and 1.1 rows straddle.
    QTest::newRow("on the arc") << on_arc(20) << 20.0 << 1.0 - (4.0 / 9) * (3 - 4.0 / 3);
    QTest::newRow("1.5 px inside the top edge") << QPointF(150, 1.5) << 20.0 << 1.0;
    QTest::newRow("0.6 px outside the left edge") << QPointF(-0.6, 100) << 20.0 << 0.0;
    QTest::newRow("on the bottom edge") << QPointF(150, 200) << 20.0 << 1.0 - (4.0 / 9) * (3 - 4.0 / 3);
}

void TestGlassTheme::rounded_mask()
{
    QFETCH(QPointF, p);
    QFETCH(double, corner);
    QFETCH(double, alpha);
    QVERIFY(std::abs(GlassTheme::rounded_alpha(p, QSizeF(300, 200), corner) - alpha) < 1e-9);
}

// An application object with an event loop is required, since the callbacks of bake_later are
// awaited in one.
QTEST_MAIN(TestGlassTheme)
#include "tst_glass_theme.moc"
