#pragma once

#include <QString>
#include <QVariantMap>

/// What a floor or an obstacle is called in the editor (the palette's
/// names and tooltips, the cells a screen reader reads), from what the
/// item table says the piece does: a floor without collision is a hole, one
/// with "jump" a jump board, and so on. The names are the untranslated
/// keys of the translation table.
class PieceNames
{
public:
    /// The name of the piece of this 8-digit code; "" for a code the
    /// table does not know.
    static QString floor_name(const QVariantMap &table, quint32 code);
    static QString obstacle_name(const QVariantMap &table, quint32 code);
    /// One line on what the piece does, for its tooltip; "" when unknown.
    static QString floor_hint(const QVariantMap &table, quint32 code);
    static QString obstacle_hint(const QVariantMap &table, quint32 code);
};
