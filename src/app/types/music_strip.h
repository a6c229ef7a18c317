#pragma once

#include "screens/editor_music.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

/// The music along the editor's grid: the waveform (peak and RMS) of the
/// rows in view, beat lines at the beats found (strong every bar) and the
/// listening line, each placed on the rows by the level's row ↔ time
/// mapping. Only what is in view is drawn, so a level's length costs nothing.
/// With `lines_only` it draws the beat and listening lines alone, over the
/// grid itself.
class MusicStrip : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(EditorMusic *music READ music WRITE set_music NOTIFY music_changed)
    /// Rows from the bottom edge of row 0 to the strip's top edge.
    Q_PROPERTY(double top_edge READ top_edge WRITE set_top_edge NOTIFY view_changed)
    Q_PROPERTY(double row_height READ row_height WRITE set_row_height NOTIFY view_changed)
    Q_PROPERTY(bool lines_only READ lines_only WRITE set_lines_only NOTIFY view_changed)
public:
    /// Beats to a bar: every fourth line is strong.
    static constexpr int BEATS_PER_BAR = 4;

    explicit MusicStrip(QQuickItem *parent = nullptr);

    EditorMusic *music() const { return _music; }
    void set_music(EditorMusic *music);
    double top_edge() const { return _top_edge; }
    void set_top_edge(double v);
    double row_height() const { return _row_height; }
    void set_row_height(double v);
    bool lines_only() const { return _lines_only; }
    void set_lines_only(bool v);

    /// The (fractional) row at `y` in the strip, as the mapping counts rows.
    Q_INVOKABLE double row_at_y(double y) const;
    /// `y` of a row's centre.
    Q_INVOKABLE double y_of_row(double row) const;

    void paint(QPainter *painter) override;

signals:
    void music_changed();
    void view_changed();

private:
    void _paint_waveform(QPainter *painter, const MusicAnalysis &a, const RowTime &map);
    void _paint_beats(QPainter *painter, const MusicAnalysis &a, const RowTime &map);

    QPointer<EditorMusic> _music;
    double _top_edge = 0.0;
    double _row_height = 70.0;
    bool _lines_only = false;
};
