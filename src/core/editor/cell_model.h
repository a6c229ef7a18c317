#pragma once

#include "format/level_map.h"
#include "format/map_row.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QVariantMap>

/// The editor grid as a list model in the order the grid shows it: the
/// last row of the level first (the top line) down to row 0 (the bottom
/// line), each row's cells in line order, so a 7-column view wraps it into
/// the level's lanes. The cells stay packed in a LevelMap; a view asks only
/// for the cells it shows, and a change to one cell announces that cell
/// alone.
class CellModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY count_changed)
    /// The lanes of a row, the grid's columns.
    Q_PROPERTY(int lanes READ lanes CONSTANT)
public:
    enum Role {
        FloorSourceRole = Qt::UserRole + 1,
        ObstacleSourceRole,
        HasObstacleRole,
        BeatRole,
        RowRole,
        LaneRole,
        CodeRole,
        RowLabelRole,
        FloorNameRole,    ///< the piece's name, untranslated ("跳板")
        ObstacleNameRole, ///< the same; "无障碍" for none
        FloorKeyRole,     ///< the palette key of its icon ("0005")
        ObstacleKeyRole,
        EventRole,        ///< an event fires on the cell's row
    };

    /// Every this many rows the first lane shows its row number, so events
    /// (placed by row) can be found on the grid.
    static constexpr int ROW_LABEL_EVERY = 10;

    static int lanes() { return MapRow::WIDTH; }
    /// Which rows show their number: every `every`-th (1: every row, for
    /// cells large enough to hold it); ROW_LABEL_EVERY unless set.
    void set_label_every(int every);
    int label_every() const { return _label_every; }

    /// The colour a beat row's pictures are multiplied with.
    /// A slight cool dimming that changes no piece's hue, so a plain floor
    /// never reads as a coloured one; the view adds a bar of its own colour.
    static inline const QColor BEAT_TINT = QColor::fromRgbF(0.80f, 0.80f, 0.88f);
    /// The packaged editor icons, as files and as URLs; beat rows load
    /// theirs through the tinting image provider.
    static inline const QString ICON_DIR = QStringLiteral(":/assets/icon/editor/");
    static inline const QString ICON_URL = QStringLiteral("qrc:/assets/icon/editor/");
    static inline const QString TINT_PROVIDER = QStringLiteral("editor_tint");
    static inline const QString TINT_URL = QStringLiteral("image://editor_tint/");

    explicit CellModel(QObject *parent = nullptr);

    /// Takes a level's map and the item table's code-to-icon lists.
    void reset(const LevelMap &map, const QVariantMap &floor_icons, const QVariantMap &obstacle_icons);
    void clear();
    const LevelMap &map() const { return _map; }

    int count() const { return int(_map.cell_count()); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Running cell number (row by row, line order) <-> position in the
    /// model; -1 outside.
    qsizetype number_at(qsizetype position) const;
    qsizetype position_of(qsizetype number) const;
    /// The row holding a cell number; -1 outside.
    qsizetype row_of(qsizetype number) const;
    /// The grid position of a row's cell in a lane (kept inside the
    /// level), and the row shown at a grid position; -1 outside.
    Q_INVOKABLE int position_of_row(int row, int lane = 0) const;
    Q_INVOKABLE int row_at_position(int position) const { return int(row_of(number_at(position))); }

    CellCode cell(qsizetype number) const { return _map.cell_at(number); }
    /// Changes one cell and tells the view about that one cell.
    bool set_cell(qsizetype number, const CellCode &code);
    /// Changes one cell without telling the view, for a batch that
    /// announce_cells ends.
    bool write_cell(qsizetype number, const CellCode &code) { return _map.set_cell_at(number, code); }
    /// Tells the view that cells from `first` to `last` (cell numbers)
    /// changed: the grid positions their rows cover, in one signal.
    void announce_cells(qsizetype first, qsizetype last);

    int beat_rows() const { return _beat_rows; }
    bool is_beat_row(qsizetype row) const { return _beat_rows > 0 && row % _beat_rows == 0; }
    /// Re-tints the grid; only the pictures' roles change.
    void set_beat_rows(int rows);

    /// The icon file name ("0003.jpg") of a floor or obstacle code; empty
    /// when the item table has none.
    QString floor_icon(quint32 code) const;
    QString obstacle_icon(quint32 code) const;
    /// The pieces' names (PieceNames) of the item table's codes.
    void set_piece_names(const QVariantMap &table);
    /// The rows holding events: their cells carry EventRole.
    void set_event_rows(const QList<int> &rows);
    /// The URL a view loads for an icon file of "floor" or "obstacle".
    static QString icon_url(const QString &kind, const QString &file, bool beat);

    /// Puts the rows of `with` in place of `count` rows from `at` (`at` may
    /// be the row count, to append), telling the view which cells went and
    /// came. False when `at` lies outside.
    bool replace_rows(qsizetype at, qsizetype count, const LevelMap &with);

signals:
    void count_changed();

private:
    static QHash<quint32, QString> _icon_names(const QVariantMap &code_to_icon);

    LevelMap _map;
    QHash<quint32, QString> _floor_icons;
    QHash<quint32, QString> _obstacle_icons;
    int _beat_rows = 0;
    int _label_every = ROW_LABEL_EVERY;
    QHash<quint32, QString> _floor_names;
    QHash<quint32, QString> _obstacle_names;
    QSet<int> _event_rows;
};
