#include "look/blur_baker.h"
#include "look/glass_theme.h"
#include "types/qml_types.h"
#include "gui_support.h"
#include "test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Black left half, white right half; a 200 x 200 holder straddles the edge
// at x = 200 and frosts the picture through a GlassBlur (radius 2, span 2),
// by its own capture or, given `shared`, as its piece of the one frosted copy.
const QByteArray SCENE = R"(
import QtQuick
import Nimbrel.App
import "qrc:/Nimbrel/App/glass"

Item {
    width: 400
    height: 300
    Item {
        id: picture
        anchors.fill: parent
        Rectangle { x: 0; width: 200; height: 300; color: "black" }
        Rectangle { x: 200; width: 200; height: 300; color: "white" }
    }
    Item {
        objectName: "holder"
        x: 100
        y: 50
        width: 200
        height: 200
        GlassBlur { objectName: "blur"; backdrop: picture; corner_px: 20; strength: 2; span: 2 }
    }
    GlassBackdrop { objectName: "frosted"; source: picture; strength: 2; span: 2 }
    GlassPanel { objectName: "plain_panel"; x: 0; y: 260; width: 40; height: 40 }
}
)";

int grey_at(QQuickView &view, int x, int y)
{
    return qRed(view.grabWindow().pixel(x, y));
}

/// The picture the scene's blur reads: black left half, white right half.
QImage scene_picture()
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 200; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(255, 255, 255));
    return picture;
}

/// What the screen should show at `pixel` (grey 0..255): the theme's own
/// reference blur of the picture, cut by its rounded mask, over the picture.
int expected_grey(QQuickItem *holder, QQuickItem *blur, QPoint pixel)
{
    static const QImage picture = scene_picture();
    const double under = qRed(picture.pixel(pixel)) / 255.0;
    const QPointF inside = QPointF(pixel) + QPointF(0.5, 0.5) - QPointF(holder->x(), holder->y());
    if (inside.x() < 0 || inside.y() < 0 || inside.x() > holder->width() || inside.y() > holder->height())
        return int(under * 255 + 0.5);
    const Rgba tint = Rgba::from_color(blur->property("tint").value<QColor>());
    const double strength = blur->property("strength").toDouble();
    const double span = blur->property("span").toDouble();
    const Rgba blurred = GlassTheme::blur_reference(picture, pixel, strength, tint, span);
    const double a = GlassTheme::rounded_alpha(inside, holder->size(), blur->property("corner_px").toDouble());
    return int((under * (1 - a) + blurred.r * a) * 255 + 0.5);
}

} // namespace

/// Renders the backdrop blur on the real scene graph and reads pixels back.
class TestGlassBlur : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void frosts_the_picture_data();
    void frosts_the_picture();
    void follows_a_moving_holder_data();
    void follows_a_moving_holder();
    void shared_backdrop_looks_like_own_capture();
    void panel_without_backdrop_draws_no_blur();

private:
    /// Points the scene's blur at the shared frosted copy, or back at its own capture.
    void share(bool on);
    std::unique_ptr<IsolatedRun> _run;
    std::unique_ptr<TempDataDir> _data;
    std::unique_ptr<QQuickView> _view;
    QQuickItem *_root = nullptr;
};

void TestGlassBlur::initTestCase()
{
    register_qml_types();
    _run = std::make_unique<IsolatedRun>();
}

// A fresh scene per function: none of them sees what another one moved.
void TestGlassBlur::init()
{
    _data = std::make_unique<TempDataDir>();
    QmlScene scene = show_qml_scene(SCENE, _data->file(u"blur_scene.qml"_s), QSize(400, 300));
    QVERIFY2(scene.root, qPrintable(scene.error));
    _view = std::move(scene.view);
    _root = scene.root;
    QQuickItem *blur = _root->findChild<QQuickItem *>(u"blur"_s);
    QVERIFY2(blur, "no item named \"blur\" in the scene");
    // Programs are baked off the interface thread: the blur shows once ready.
    QTRY_VERIFY2(blur->property("ready").toBool(), "material did not bake");
}

void TestGlassBlur::cleanup()
{
    // The view and its engine go while the application still runs.
    _view.reset();
    _root = nullptr;
    _data.reset();
}

void TestGlassBlur::share(bool on)
{
    QQuickItem *blur = _root->findChild<QQuickItem *>(u"blur"_s);
    QQuickItem *frosted = _root->findChild<QQuickItem *>(u"frosted"_s);
    QVERIFY(blur && frosted);
    QTRY_VERIFY2(frosted->property("ready").toBool(), "the shared backdrop did not bake");
    blur->setProperty("shared", QVariant::fromValue<QObject *>(on ? frosted : nullptr));
    QCOMPARE(blur->property("sharing").toBool(), on);
    QTRY_VERIFY(blur->property("ready").toBool());
}

void TestGlassBlur::frosts_the_picture_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("shared");
    // A tinted 5 x 5 box of taps 2 px apart (radius 2, span 2); `side` is
    // where the value must lie: -1 near black, 0 in between, 1 near white.
    for (const bool shared : {false, true}) {
        const char *how = shared ? "shared: " : "own: ";
        QTest::addRow("%sblack side gets the tint", how) << QPoint(130, 150) << -1 << shared;
        QTest::addRow("%swhite side stays white", how) << QPoint(270, 150) << 1 << shared;
        QTest::addRow("%slast black column: 2 of 5 taps white", how) << QPoint(199, 150) << 0 << shared;
        QTest::addRow("%sfirst white column: 3 of 5 taps white", how) << QPoint(200, 150) << 0 << shared;
        QTest::addRow("%soutside the rounded corner: picture unchanged", how) << QPoint(101, 51) << -1 << shared;
        QTest::addRow("%soutside the holder: picture unchanged", how) << QPoint(50, 150) << -1 << shared;
    }
}

void TestGlassBlur::frosts_the_picture()
{
    QFETCH(QPoint, pixel);
    QFETCH(int, side);
    QFETCH(bool, shared);
    share(shared);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *holder = _root->findChild<QQuickItem *>(u"holder"_s);
    QVERIFY2(holder, "no item named \"holder\" in the scene");
    QQuickItem *blur = _root->findChild<QQuickItem *>(u"blur"_s);
    const int expected = expected_grey(holder, blur, pixel);
    // The reference itself must tell the rows apart, or the row checks nothing.
    QVERIFY2(side < 0 ? expected < 40 : side > 0 ? expected > 215 : expected > 60 && expected < 195,
             qPrintable(u"reference %1"_s.arg(expected)));
    QTRY_VERIFY2(std::abs(grey_at(*_view, pixel.x(), pixel.y()) - expected) <= 4,
                 qPrintable(u"got %1, expected %2"_s.arg(grey_at(*_view, pixel.x(), pixel.y())).arg(expected)));
}

void TestGlassBlur::follows_a_moving_holder_data()
{
    QTest::addColumn<bool>("shared");
    QTest::newRow("own capture") << false;
    QTest::newRow("shared backdrop") << true;
}

void TestGlassBlur::follows_a_moving_holder()
{
    QFETCH(bool, shared);
    share(shared);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *holder = _root->findChild<QQuickItem *>(u"holder"_s);
    QVERIFY2(holder, "no item named \"holder\" in the scene");
    QQuickItem *blur = _root->findChild<QQuickItem *>(u"blur"_s);
    holder->setX(150);
    // The edge at x = 200 is now 50 px into the holder; the blurred step must
    // still sit on the picture's edge, not travel with the holder.
    for (const QPoint p : {QPoint(199, 150), QPoint(170, 150), QPoint(151, 51)}) {
        const int expected = expected_grey(holder, blur, p);
        QTRY_VERIFY2(std::abs(grey_at(*_view, p.x(), p.y()) - expected) <= 4,
                     qPrintable(u"at %1,%2 got %3, expected %4"_s.arg(p.x()).arg(p.y())
                                    .arg(grey_at(*_view, p.x(), p.y())).arg(expected)));
    }
}

void TestGlassBlur::shared_backdrop_looks_like_own_capture()
{
    QQuickItem *holder = _root->findChild<QQuickItem *>(u"holder"_s);
    QVERIFY2(holder, "no item named \"holder\" in the scene");
    QQuickItem *blur = _root->findChild<QQuickItem *>(u"blur"_s);
    // Within the holder the two may differ only where a tap crosses its
    // edge: the own capture clamps at the holder's edge, the shared copy
    // reads the picture beyond it as the reference does. There, and at a
    // place between pixels as a scrolled card has, the shared one must
    // match the reference.
    const int reach = int(std::ceil(blur->property("strength").toDouble() * blur->property("span").toInt()));
    struct Worst
    {
        int inner = 0;
        int edge = 0;
        QPoint at;
    };
    const auto compare = [&](const QImage &own) {
        const QImage got = _view->grabWindow();
        const QRect box = QRectF(holder->position(), holder->size()).toAlignedRect();
        const QRect inner = box.adjusted(reach + 1, reach + 1, -reach - 1, -reach - 1);
        Worst w;
        for (int y = box.top() - 2; y <= box.bottom() + 2; ++y) {
            for (int x = box.left() - 2; x <= box.right() + 2; ++x) {
                const int g = qRed(got.pixel(x, y));
                const bool against_own = !own.isNull() && inner.contains(x, y);
                const int d = std::abs(g - (against_own ? qRed(own.pixel(x, y))
                                                        : expected_grey(holder, blur, QPoint(x, y))));
                int &worst = against_own ? w.inner : w.edge;
                if (d > worst) {
                    worst = d;
                    w.at = QPoint(x, y);
                }
            }
        }
        return w;
    };
    const auto settled = [&](const QImage &own) {
        Worst w = compare(own);
        for (QDeadlineTimer t(3000); (w.inner > 2 || w.edge > 4) && !t.hasExpired(); w = compare(own))
            QTest::qWait(50);
        return w;
    };

    holder->setPosition(QPointF(120, 40));
    // The own capture has followed once the step at x = 200 is blurred right.
    QTRY_VERIFY(std::abs(grey_at(*_view, 199, 140) - expected_grey(holder, blur, QPoint(199, 140))) <= 4);
    const QImage own = _view->grabWindow();
    share(true);
    if (QTest::currentTestFailed())
        return;
    Worst w = settled(own);
    QVERIFY2(w.inner <= 2, qPrintable(u"inside: off by %1 from the own capture"_s.arg(w.inner)));
    QVERIFY2(w.edge <= 4, qPrintable(u"along the edge: off by %1 from the reference at %2,%3"_s.arg(w.edge)
                                          .arg(w.at.x()).arg(w.at.y())));

    holder->setPosition(QPointF(120.5, 40.25));
    w = settled(QImage());
    QVERIFY2(w.edge <= 4, qPrintable(u"between pixels: off by %1 from the reference at %2,%3"_s.arg(w.edge)
                                         .arg(w.at.x()).arg(w.at.y())));
}

void TestGlassBlur::panel_without_backdrop_draws_no_blur()
{
    QQuickItem *panel = _root->findChild<QQuickItem *>(u"plain_panel"_s);
    QVERIFY2(panel, "no item named \"plain_panel\" in the scene");
    QQuickItem *blur = panel->findChild<QQuickItem *>(u"GlassBlur"_s);
    QVERIFY2(blur, "the panel holds no \"GlassBlur\"");
    QVERIFY(!blur->isVisible());
    // The translucent face still shows: the frosted record's white over black.
    const Rgba face = GlassTheme::frost().bg;
    const int expected = int(face.r * face.a * 255 + 0.5);
    QVERIFY(expected > 0);
    const int grey = grey_at(*_view, 20, 280);
    QVERIFY2(std::abs(grey - expected) <= 3, qPrintable(u"got %1, expected %2"_s.arg(grey).arg(expected)));
}

QTEST_MAIN(TestGlassBlur)
#include "tst_glass_blur.moc"
