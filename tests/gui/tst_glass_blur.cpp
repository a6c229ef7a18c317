#include "look/blur_baker.h"
#include "look/register_look.h"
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
// at x = 200 and frosts the picture through a GlassBlur (radius 2, span 2).
const QByteArray SCENE = R"(
import QtQuick
import Nimbrel.App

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
    GlassPanel { objectName: "plain_panel"; x: 0; y: 260; width: 40; height: 40 }
}
)";

int grey_at(QQuickView &view, int x, int y)
{
    return qRed(view.grabWindow().pixel(x, y));
}

} // namespace

/// Renders the backdrop blur on the real scene graph and reads pixels back.
class TestGlassBlur : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void frosts_the_picture_data();
    void frosts_the_picture();
    void follows_a_moving_holder();
    void panel_without_backdrop_draws_no_blur();

private:
    TempDataDir _data;
    std::unique_ptr<QQuickView> _view;
    QQuickItem *_root = nullptr;
};

void TestGlassBlur::initTestCase()
{
    register_look_types();
    BlurBaker::set_cache_dir(_data.file(u"shader-cache"_s));
    QmlScene scene = show_qml_scene(SCENE, _data.file(u"blur_scene.qml"_s), QSize(400, 300));
    QVERIFY2(scene.root, qPrintable(scene.error));
    _view = std::move(scene.view);
    _root = scene.root;
    QQuickItem *blur = _root->findChild<QQuickItem *>(u"blur"_s);
    QVERIFY(blur);
    QVERIFY2(blur->property("ready").toBool(), "material did not bake");
}

void TestGlassBlur::cleanupTestCase()
{
    // The view and its engine go while the application still runs.
    _view.reset();
}

void TestGlassBlur::frosts_the_picture_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("expected");
    // colour = box average x 0.92 + 0.08 (the white tint); taps 2 px apart.
    QTest::newRow("black side gets the tint") << QPoint(130, 150) << int(0.08 * 255 + 0.5);
    QTest::newRow("white side stays white") << QPoint(270, 150) << 255;
    QTest::newRow("last black column: 2 of 5 taps white") << QPoint(199, 150) << int((0.4 * 0.92 + 0.08) * 255 + 0.5);
    QTest::newRow("first white column: 3 of 5 taps white") << QPoint(200, 150) << int((0.6 * 0.92 + 0.08) * 255 + 0.5);
    QTest::newRow("outside the rounded corner: picture unchanged") << QPoint(101, 51) << 0;
    QTest::newRow("outside the holder: picture unchanged") << QPoint(50, 150) << 0;
}

void TestGlassBlur::frosts_the_picture()
{
    QFETCH(QPoint, pixel);
    QFETCH(int, expected);
    QTRY_VERIFY2(std::abs(grey_at(*_view, pixel.x(), pixel.y()) - expected) <= 4,
                 qPrintable(u"got %1"_s.arg(grey_at(*_view, pixel.x(), pixel.y()))));
}

void TestGlassBlur::follows_a_moving_holder()
{
    QQuickItem *holder = _root->findChild<QQuickItem *>(u"holder"_s);
    QVERIFY(holder);
    holder->setX(150);
    // The edge at x = 200 is now 50 px into the holder; the blurred step must
    // still sit on the picture's edge, not travel with the holder.
    QTRY_VERIFY(std::abs(grey_at(*_view, 199, 150) - int((0.4 * 0.92 + 0.08) * 255 + 0.5)) <= 4);
    QTRY_VERIFY(std::abs(grey_at(*_view, 170, 150) - int(0.08 * 255 + 0.5)) <= 4);
    QTRY_VERIFY(grey_at(*_view, 151, 51) <= 4);
    holder->setX(100);
}

void TestGlassBlur::panel_without_backdrop_draws_no_blur()
{
    QQuickItem *panel = _root->findChild<QQuickItem *>(u"plain_panel"_s);
    QVERIFY(panel);
    QQuickItem *blur = panel->findChild<QQuickItem *>(u"GlassBlur"_s);
    QVERIFY(blur);
    QVERIFY(!blur->isVisible());
    // The translucent face still shows: black lifted by 12% white.
    const int grey = grey_at(*_view, 20, 280);
    QVERIFY2(grey > 15 && grey < 60, qPrintable(QString::number(grey)));
}

QTEST_MAIN(TestGlassBlur)
#include "tst_glass_blur.moc"
