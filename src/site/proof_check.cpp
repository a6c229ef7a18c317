#include "proof_check.h"

#include "format/cell_code.h"
#include "format/level_settings.h"
#include "format/track_geometry.h"
#include "play/clear_check.h"
#include "play/clear_proof.h"
#include "format/piece_table.h"
#include "play/play_controller.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_site_proof, "nimbrel.site.proof")

namespace {

// The item table the client plays with, built into the server with the
// pieces' models: a replay lays the level out with the same pieces.
std::shared_ptr<const PieceTable> piece_table()
{
    static const std::shared_ptr<const PieceTable> table = [] {
        QFile file(u":/assets/table.json"_s);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lc_site_proof) << "the item table is not built in: proofs cannot be replayed";
            return std::shared_ptr<const PieceTable>();
        }
        return std::make_shared<const PieceTable>(
            PieceTable::from_table(QJsonDocument::fromJson(file.readAll()).object().toVariantMap()));
    }();
    return table;
}

using Id = SiteMessages::Id;

ProofCheck::Result refuse(Id id, const QVariantList &values = {}, int status = 400)
{
    ProofCheck::Result r;
    r.status = status;
    r.message = {id, values};
    return r;
}

} // namespace

ProofCheck::Result ProofCheck::check(const LevelReader::Content &level, const QByteArray &proof_text)
{
    if (proof_text.size() > ClearProof::MAX_BYTES)
        return too_large();
    const std::optional<ClearProof::Proof> proof = ClearProof::read(proof_text);
    if (!proof)
        return refuse(Id::proof_unreadable);
    if (proof->level != ClearProof::level_digest(level.map))
        return refuse(Id::proof_other_level);
    const std::shared_ptr<const PieceTable> table = piece_table();
    if (!table)
        return refuse(Id::proof_unchecked, {}, 500);
    const ClearCheck check(level.map, level.settings, level.events, table);
    // One tick past the claimed finish: a run that has not finished by then
    // never will by this proof, and costs no more.
    const ClearCheck::Replay run = check.replay(proof->solution, proof->ticks + 1);
    if (!run.finished || run.ticks != proof->ticks) {
        return run.finished ? refuse(Id::proof_wrong_finish) : refuse(Id::proof_stops, {run.row});
    }
    Result r;
    r.ok = true;
    r.status = 200;
    r.difficulty = measure(level, std::max(0, int(proof->solution.size()) - 1), run.jumps, run.ticks);
    return r;
}

ProofCheck::Result ProofCheck::too_large()
{
    return refuse(Id::proof_too_large, {int(ClearProof::MAX_BYTES / 1024)}, 413);
}

double ProofCheck::measure(const LevelReader::Content &level, int lane_changes, int jumps, int ticks)
{
    const LevelMap &map = level.map;
    const int rows = std::max(1, map.row_count() + 1);
    // The share of lanes that were no way forward on the rows the run
    // crossed: no floor, or an obstacle on it.
    double narrow = 0.0;
    for (int r = 0; r < rows; ++r) {
        const qsizetype width = std::min<qsizetype>(map.row_size(r), LevelMap::MAX_ROW_CELLS);
        int open = 0;
        for (qsizetype i = 0; i < width; ++i) {
            const CellCode cell = map.cell(r, i);
            open += cell.is_valid() && cell.floor() != CellCode::EMPTY_FLOOR
                        && (cell.obstacle() == CellCode::EMPTY_OBSTACLE || cell.obstacle() == 0)
                    ? 1
                    : 0;
        }
        narrow += 1.0 - double(open) / double(std::max<qsizetype>(width, 1));
    }
    narrow /= rows;
    const double changes = std::min(2.0, 10.0 * lane_changes / rows);
    const double jumped = std::min(2.0, 10.0 * jumps / rows);
    // Rows per second the run made, against the default speed's.
    const double seconds = std::max(1, ticks) * PlayController::TICK;
    const double pace = (rows / seconds) / (LevelSettings::DEFAULT_SPEED / TrackGeometry::CELL_SIZE);
    const double base = 1.0 + 4.0 * narrow + 2.5 * changes + 1.5 * jumped;
    const double value = std::clamp(base * std::clamp(pace, 0.5, 2.5), 0.1, 10.0);
    return std::round(value * 10.0) / 10.0;
}
