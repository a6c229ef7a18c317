#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include "look/glass_theme.h"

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
    /// Counts the blur programs baked in the background so far: a binding
    /// that reads it with blur_material() asks again once one is ready.
    Q_PROPERTY(int programs_baked READ programs_baked NOTIFY programs_baked_changed)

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
    /// Returns {url, ok, radius, tint, corner, rect_size, span, taps,
    /// rounded}. A program baked before (this run or an earlier one) comes
    /// with its url; any other is baked on a worker thread and comes back
    /// with `ok` false until `programs_baked` changes, so the interface
    /// never waits for the compiler and the blur shows once it is ready.
    Q_INVOKABLE QVariantMap blur_material(qreal radius = 2.0, const QColor &tint = QColor::fromRgbF(1, 1, 1, 0.06f),
                                          qreal span = 4.0, qreal corner = 0.0) const;
    /// A panel's cut of a backdrop blurred once for many panels (see
    /// GlassBackdrop.qml): {url, ok, corner, rect_size, rounded}.
    Q_INVOKABLE QVariantMap blur_cut_material(qreal corner = 0.0) const;

    int programs_baked() const { return _programs_baked; }

signals:
    void programs_baked_changed();

private:
    QVariantMap _theme;
    int _programs_baked = 0;
    QVariantMap _ready_or_later(BlurMaterial material) const;
};
