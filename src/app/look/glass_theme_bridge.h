#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>

/// The glass look for QML (singleton "GlassTheme" in Nimbrel.Core): the
/// palette and every style record as maps QML reads directly.
class GlassThemeBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GlassTheme)
    QML_SINGLETON
    Q_PROPERTY(QColor edge READ edge CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QVariantMap theme READ theme CONSTANT)

public:
    explicit GlassThemeBridge(QObject *parent = nullptr);

    QColor edge() const;
    QColor text() const;
    QColor muted() const;
    QColor accent() const;
    /// The default theme, built once.
    QVariantMap theme() const { return _theme; }

    Q_INVOKABLE QVariantMap flat(const QColor &bg, qreal radius, const QColor &border = QColor(Qt::transparent),
                                 qreal bw = 0.0) const;
    Q_INVOKABLE QVariantMap frost(qreal radius = 16.0, qreal alpha = 0.12) const;
    Q_INVOKABLE QVariantMap frost_hover(qreal radius = 16.0) const;
    Q_INVOKABLE QVariantMap style_button(bool primary = false, qreal radius = 14.0) const;
    Q_INVOKABLE QVariantMap style_tab(bool active = false) const;
    Q_INVOKABLE QVariantMap build() const;
    /// Bakes (once per distinct program) and returns {url, ok, radius, tint,
    /// corner, rect_size, span, taps, rounded}.
    Q_INVOKABLE QVariantMap blur_material(qreal radius = 2.0, const QColor &tint = QColor::fromRgbF(1, 1, 1, 0.06f),
                                          qreal span = 4.0, qreal corner = 0.0) const;
    /// A panel's cut of a backdrop blurred once for many panels (see
    /// GlassBackdrop.qml): {url, ok, corner, rect_size, rounded}.
    Q_INVOKABLE QVariantMap blur_cut_material(qreal corner = 0.0) const;

private:
    QVariantMap _theme;
};
