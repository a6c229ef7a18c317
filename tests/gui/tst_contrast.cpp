/*
 * Measures how readable texts are from the pixels the window really shows, not from the colours
 * the interface declares. Each data row names a background, a place in the interface and a text
 * item. The test starts a new interface on its own data folder, steers it until that text is on
 * screen, waits for movement to end and hands the item to the measuring code. That code grabs the
 * window with and without the glyphs, takes the difference as the text, and returns the worst
 * contrast found, which the test holds against its limit.
 */
#include "app_setup.h"
#include "screens/app_context.h"
#include "gui_support.h"
#include "media/music_player.h"
#include "screens/main.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

/// Relative luminance of an sRGB colour (WCAG 2.1).
double luminance(QRgb c)
{
    // Undoes the sRGB curve for one channel. Values up to 10 take the straight part (10 / 255 =
    // 0.039), and from 11 on (0.043) the power applies; 0 gives 0 and 255 gives 1.
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The order of the arguments does not matter, as the lighter colour always goes on top. Equal
// colours give 1, and black with white gives 1.05 / 0.05 = 21, the highest possible value. The
// added 0.05 also keeps black from causing a division by zero.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Sum of the channel differences, from 0 to 765, with alpha left out. It only tells how much a
// pixel changed; readability is judged by the contrast.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

/// What a text's contrast measured from the screen gave.
struct Measured
{
    // Stays 0 when no glyph is found, which is below any real ratio, so an unseen text cannot
    // pass.
    double ratio = 0;  ///< worst over what lies behind the glyphs
    int glyph_pixels = 0;
    QRgb text = 0;
    QRgb worst_ground = 0;
};

/// The text as drawn (the window grabbed with it) against what is behind
/// it (grabbed again with the glyphs made transparent): the text colour is the glyph
/// pixel farthest from the ground, and the ratio the lowest between it and
/// any ground pixel within the glyphs' box.
Measured measure(QQuickWindow *window, QQuickItem *text)
{
    Measured m;
    // The two grabs are compared pixel by pixel, so the scene must stand still between them:
    // anything else that moves inside the item's box would be counted as glyph.
    const QImage with_text = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    // Only the glyphs go: a ground the text brings along (its backing) stays.
    const QVariant colour = text->property("color");
    text->setProperty("color", QColor(Qt::transparent));
    const QImage ground = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    // Put back before returning, because the caller may grab the window again for a picture.
    text->setProperty("color", colour);
    const qreal dpr = with_text.devicePixelRatio();
    // Items are placed in logical units, but the grab has device pixels: at a ratio of 2, an
    // unscaled item of 100 x 16 at (10, 20) covers 200 x 32 pixels from (20, 40). Clipping to the
    // image keeps the pixel reads in range.
    const QRect box = QRectF(text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).topLeft() * dpr,
                             QSizeF(text->width(), text->height()) * dpr * text->scale())
                          .toAlignedRect()
                          .intersected(with_text.rect());
    int best = -1;
    QRect glyphs;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const int d = distance(with_text.pixel(x, y), ground.pixel(x, y));
            // Faint changes are not taken as text: 7 on every channel adds up to 21 and is
            // skipped, 8 on every channel makes 24 and counts.
            if (d < 24)
                continue;
            ++m.glyph_pixels;
            glyphs |= QRect(x, y, 1, 1);
            // Glyph edges are blended with the ground, so the pixel that changed most comes
            // closest to the text's full colour.
            if (d > best) {
                best = d;
                m.text = with_text.pixel(x, y);
            }
        }
    }
    if (m.glyph_pixels == 0)
        return m;
    // Above the possible maximum of 21, so the first ground pixel replaces it.
    m.ratio = 1e9;
    // Two pixels more on each side take in the ground that touches the outlines. The second grab
    // has no glyphs, so the ground under the strokes is read too.
    const QRect around = glyphs.adjusted(-2, -2, 2, 2).intersected(ground.rect());
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            const double r = contrast(m.text, ground.pixel(x, y));
            if (r < m.ratio) {
                m.ratio = r;
                m.worst_ground = ground.pixel(x, y);
            }
        }
    }
    return m;
}

} // namespace

/// Texts on glass, read as a user reads them: the contrast of each against
/// what is drawn behind it, measured from the screen over both backgrounds,
/// is at least 4.5:1 (WCAG 2.1 AA for ordinary text).
class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void texts_on_glass_data();
    void texts_on_glass();

private:
    // Members are destroyed in reverse order, so the interface goes before the data folder and the
    // folder before the isolated run.
    std::unique_ptr<IsolatedRun> _run;
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<AppUi> _ui;
    QQuickWindow *w() const { return _ui->window; }
    ProjList *list() const { return _ui->main->proj_list(); }
};

void TestContrast::initTestCase()
{
    MusicPlayer::set_backend_enabled(false);
    _run = std::make_unique<IsolatedRun>();
}

void TestContrast::init()
{
    _data = std::make_unique<TempDataDir>();
}

// The interface is closed while its folder still exists. This also runs after a failed row, and
// resetting an empty pointer does no harm.
void TestContrast::cleanup()
{
    _ui.reset();
    _data.reset();
}

// Both backgrounds get the same 14 rows, 28 in all. The second column picks the branch that brings
// the text up, the third is the item name to search for.
void TestContrast::texts_on_glass_data()
{
    QTest::addColumn<QString>("bg");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    for (const QString &bg : {u"web"_s, u"classic"_s}) {
        const QByteArray b = bg.toLatin1();
        QTest::addRow("%s: menu subtitle", b.constData()) << bg << u"menu"_s << u"Subtitle"_s;
        QTest::addRow("%s: menu version", b.constData()) << bg << u"menu"_s << u"Version"_s;
        QTest::addRow("%s: duplicate name", b.constData()) << bg << u"name dialog"_s << u"Hint"_s;
        QTest::addRow("%s: name note", b.constData()) << bg << u"name dialog"_s << u"NameNote"_s;
        QTest::addRow("%s: delete question", b.constData()) << bg << u"delete"_s << u"RemoveTitle"_s;
        QTest::addRow("%s: delete note", b.constData()) << bg << u"delete"_s << u"RemoveText"_s;
        QTest::addRow("%s: undo notice", b.constData()) << bg << u"delete"_s << u"UndoText"_s;
        QTest::addRow("%s: e-mail note", b.constData()) << bg << u"profile"_s << u"Note"_s;
        QTest::addRow("%s: check-in status", b.constData()) << bg << u"profile"_s << u"Status"_s;
        QTest::addRow("%s: empty list title", b.constData()) << bg << u"empty list"_s << u"EmptyTitle"_s;
        QTest::addRow("%s: empty list hint", b.constData()) << bg << u"empty list"_s << u"EmptyHint"_s;
        QTest::addRow("%s: list subtitle", b.constData()) << bg << u"list sidebar"_s << u"Subtitle"_s;
        QTest::addRow("%s: list account line", b.constData()) << bg << u"list sidebar"_s << u"AccountLine"_s;
        QTest::addRow("%s: list version", b.constData()) << bg << u"list sidebar"_s << u"Version"_s;
    }
}

void TestContrast::texts_on_glass()
{
    QFETCH(QString, bg);
    QFETCH(QString, where);
    QFETCH(QString, text);
    // Written before the interface is created, so that it starts with this row's background. The
    // language matters too: the duplicate-name hint is compared with its Chinese wording.
    _data->write(u"ui.cfg"_s, "[ui]\nlang=zh\nbg=" + bg.toLatin1() + '\n');
    _ui = create_app_ui(std::make_unique<AppContext>(_data->folder(), SiteAddress(u"http://127.0.0.1:9"_s)));
    QVERIFY(_ui->window);
    _ui->main->set_quit_handler([] {});
    QVERIFY(QTest::qWaitForWindowExposed(w()));
    // Limits the search to one part of the window, since names such as Subtitle and Version are
    // used in more than one place.
    QQuickItem *under = nullptr;
    if (where == u"name dialog"_s) {
        CLICK_ITEM(w(), u"StartButton"_s);
        QTRY_VERIFY(list()->visible());
        // Red tiles behind the dialog: a level's card, its picture drawn.
        list()->_create_project(u"Red"_s);
        QTRY_VERIFY(QFileInfo::exists(_data->file(u"projects/Red/data.zip"_s)));
        list()->_open_name_dialog(nullptr);
        QTRY_VERIFY(list()->name_dialog_open());
        list()->_on_name_confirm(u"Red"_s);
        QTRY_COMPARE(list()->name_hint(), u"已经有同名的关卡了"_s);
        list()->_on_name_edited(u"Red/"_s);
        under = find_item(w(), u"NameDialog"_s);
    } else if (where == u"delete"_s) {
        CLICK_ITEM(w(), u"StartButton"_s);
        QTRY_VERIFY(list()->visible());
        list()->_create_project(u"Red"_s);
        list()->_create_project(u"Other"_s);
        QTRY_VERIFY(QFileInfo::exists(_data->file(u"projects/Other/data.zip"_s)));
        Project *p = list()->proj_list().constFirst();
        emit p->remove(p);
        // The two question rows need this dialog left open; the undo notice is reached by
        // confirming it.
        QTRY_VERIFY(list()->remove_dialog_open());
        if (text == u"UndoText"_s)
            list()->_confirm_remove();
    } else if (where == u"empty list"_s) {
        // The downloaded tab of a first start is empty: its card stands
        // over the open scenery.
        CLICK_ITEM(w(), u"StartButton"_s);
        QTRY_VERIFY(list()->visible());
        // While the scan runs, a list without cards would not yet prove that it is empty.
        QTRY_VERIFY(!list()->scanning());
        CLICK_ITEM(w(), u"TabDown"_s);
        QTRY_VERIFY(!list()->has_visible_cards());
    } else if (where == u"list sidebar"_s) {
        CLICK_ITEM(w(), u"StartButton"_s);
        QTRY_VERIFY(list()->visible());
        under = find_item(w(), u"Sidebar"_s);
    } else if (where == u"profile"_s) {
        _ui->main->open_profile();
        QTRY_VERIFY(find_item(w(), u"ProfilePanel"_s));
        under = find_item(w(), u"ProfilePanel"_s);
        QObject *panel = _ui->main->profile();
        QVERIFY(panel);
        QMetaObject::invokeMethod(panel, "_on_save_email", Q_ARG(QString, QString()), Q_ARG(QString, QString()));
        // The answer comes later. An ellipsis in the status is taken as still under way, so the
        // wait below lasts until it is gone, and the final message is what gets measured.
        QMetaObject::invokeMethod(panel, "_on_checkin");
        // The site is not there: the check-in reports its failure.
        QTRY_VERIFY_WITH_TIMEOUT(!find_item(w(), u"Status"_s, under)->property("text").toString().contains(u'…'),
                                 10000);
    } else {
        under = find_item(w(), u"MenuBox"_s);
        if (text == u"Version"_s)
            under = nullptr;
    }
    REQUIRE_ITEM(item, w(), text, under);
    QVERIFY2(!item->property("text").toString().isEmpty(), qPrintable(text));
    // Let the slide-ins and fades settle.
    QTest::qWait(900);
    const Measured m = measure(w(), item);
    // Saved ahead of the checks, so a failing row leaves its picture as well. The row "web: menu
    // subtitle" becomes contrast_web_menu_subtitle.png.
    if (const QString shots = qEnvironmentVariable("NIMBREL_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        w()->grabWindow().save(shots + u"/contrast_"_s
                               + QString::fromLatin1(QTest::currentDataTag()).replace(u": "_s, u"_"_s).replace(u' ', u'_')
                               + u".png"_s);
    }
    // Checked first, so that a text that was not drawn is reported as such and not as a ratio of
    // 0.
    QVERIFY2(m.glyph_pixels > 20, qPrintable(u"no text drawn for "_s + text));
    // The ratio is rounded here only for reading; the check uses the full value, so 4.497 prints
    // as 4.50 and still fails.
    const QString figures = u"%1 over %2: %3:1 (text %4, worst ground %5)"_s.arg(
        text, bg, QString::number(m.ratio, 'f', 2), QColor(m.text).name(), QColor(m.worst_ground).name());
    qInfo().noquote() << figures;
    QVERIFY2(m.ratio >= 4.5, qPrintable(figures));
}

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
