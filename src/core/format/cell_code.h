#pragma once

#include <QString>
#include <QStringView>

/// The code of one map cell: an 8-digit floor code, "+", an 8-digit
/// obstacle code ("^\d{8}\+\d{8}$"). A token that is no such code is kept
/// as it was written, so a map holding one goes back to disk unchanged;
/// `is_valid` tells the two apart for the editor, which refuses such maps.
class CellCode
{
public:
    /// The empty cell: no floor, no obstacle.
    static inline const QString EMPTY_TEXT = QStringLiteral("00000000+01000000");
    static constexpr quint32 EMPTY_FLOOR = 0;            ///< "00000000"
    static constexpr quint32 EMPTY_OBSTACLE = 1000000;   ///< "01000000"
    /// The largest code that fits in eight digits.
    static constexpr quint32 MAX_CODE = 99999999;
    static constexpr int CODE_DIGITS = 8;
    static constexpr int TEXT_LENGTH = 2 * CODE_DIGITS + 1;

    /// The empty cell.
    CellCode() = default;
    /// A valid cell when both codes fit in eight digits; otherwise an
    /// invalid one whose text shows the numbers as given.
    CellCode(quint32 floor, quint32 obstacle);

    /// A map token read as a cell; never fails, see `is_valid`.
    static CellCode parse(QStringView token);
    /// Whether the whole text is a cell code.
    static bool is_code_text(QStringView text);
    /// An 8-digit code as its value; -1 when the text is not eight ASCII digits.
    static qint64 code_value(QStringView eight_digits);
    /// A code as its eight digits, with leading zeros.
    static QString code_text(quint32 code);

    bool is_valid() const { return _valid; }
    /// Exactly the empty cell code.
    bool is_empty() const { return _valid && _floor == EMPTY_FLOOR && _obstacle == EMPTY_OBSTACLE; }
    /// The codes; 0 for a token that is no cell code.
    quint32 floor() const { return _valid ? _floor : 0; }
    quint32 obstacle() const { return _valid ? _obstacle : 0; }
    QString floor_text() const { return code_text(floor()); }
    QString obstacle_text() const { return code_text(obstacle()); }
    /// The 17 characters of a valid code, or the token as it was read.
    QString text() const;

    /// The same cell with another floor or obstacle; a cell that was no
    /// code keeps its other half empty.
    CellCode with_floor(quint32 floor) const { return CellCode(floor, _valid ? _obstacle : EMPTY_OBSTACLE); }
    CellCode with_obstacle(quint32 obstacle) const { return CellCode(_valid ? _floor : EMPTY_FLOOR, obstacle); }

    friend bool operator==(const CellCode &a, const CellCode &b)
    {
        if (a._valid != b._valid)
            return false;
        return a._valid ? a._floor == b._floor && a._obstacle == b._obstacle : a._odd == b._odd;
    }
    friend bool operator!=(const CellCode &a, const CellCode &b) { return !(a == b); }

private:
    static CellCode _odd_token(const QString &token);

    quint32 _floor = EMPTY_FLOOR;
    quint32 _obstacle = EMPTY_OBSTACLE;
    bool _valid = true;
    QString _odd; ///< the token as read, when it is no code
};
