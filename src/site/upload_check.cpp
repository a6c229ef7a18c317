/*
 * Decides whether an uploaded level package is acceptable and rates its difficulty from the map.
 * Bytes in memory are first written to a temporary file, so both entry points end in the same file
 * check, which goes from cheap tests to the full read and returns at the first refusal. Neither
 * check takes the read slot itself: a caller holds a ReadSlot around the call, and all slots share
 * one process-wide mutex.
 */
#include "upload_check.h"

#include "format/cell_code.h"
#include "format/level_map.h"
#include "format/level_reader.h"
#include "format/level_settings.h"

#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

std::mutex &read_slot()
{
    // Not recursive: a thread that holds a ReadSlot must not create a second one.
    static std::mutex one;
    return one;
}

} // namespace

UploadCheck::ReadSlot::ReadSlot()
{
    read_slot().lock();
}

UploadCheck::ReadSlot::~ReadSlot()
{
    read_slot().unlock();
}

UploadCheck::PackageResult UploadCheck::check_package(const QByteArray &bytes, const QString &temp_folder)
{
    // The empty path is never opened, because the size tests there refuse first.
    if (bytes.isEmpty() || bytes.size() > MAX_PACKAGE_BYTES)
        return check_package_file(QString(), bytes.size());
    QTemporaryFile file(temp_folder + u"/upload-XXXXXX.zip"_s);
    // The flush matters because the check opens the file again by name; the file is deleted when
    // this function returns.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        PackageResult r;
        r.refuse(500, SiteMessages::Id::upload_not_saved);
        return r;
    }
    return check_package_file(file.fileName(), bytes.size());
}

UploadCheck::PackageResult UploadCheck::check_package_file(const QString &path, qint64 size)
{
    PackageResult r;
    if (size <= 0) {
        r.refuse(400, SiteMessages::Id::package_missing);
        return r;
    }
    if (size > MAX_PACKAGE_BYTES) {
        r.refuse(413, SiteMessages::Id::package_too_large, {qlonglong(MAX_PACKAGE_BYTES / (1024 * 1024))});
        return r;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size) {
        r.refuse(500, SiteMessages::Id::upload_not_saved);
        return r;
    }
    if (file.read(4) != QByteArrayLiteral("PK\x03\x04")) {
        r.refuse(400, SiteMessages::Id::package_not_zip);
        return r;
    }
    file.close();
    const std::optional<LevelReader::Content> content = LevelReader::read(path);
    if (!content) {
        r.refuse(400, SiteMessages::Id::package_unreadable);
        return r;
    }
    if (!content->map.has_content()) {
        r.refuse(400, SiteMessages::Id::map_empty);
        return r;
    }
    r.ok = true;
    r.status = 200;
    r.difficulty = estimate_difficulty(content->map, content->settings);
    return r;
}

double UploadCheck::estimate_difficulty(const LevelMap &map, const LevelSettings &settings)
{
    const qsizetype rows = std::min<qsizetype>(map.size(), qsizetype(map.row_count()) + 1);
    qint64 cells = 0;
    qint64 floors = 0;
    qint64 obstacles = 0;
    double narrow = 0.0;
    double change = 0.0;
    quint64 previous_safe = 0;
    for (qsizetype r = 0; r < rows; ++r) {
        // One bit per lane in a 64-bit mask, so lanes past 64 are left out.
        const qsizetype width = std::min<qsizetype>(map.row_size(r), 64);
        quint64 safe = 0;
        int safe_count = 0;
        for (qsizetype i = 0; i < width; ++i) {
            const CellCode cell = map.cell(r, i);
            ++cells;
            const bool floor = cell.is_valid() && cell.floor() != CellCode::EMPTY_FLOOR;
            const bool obstacle =
                cell.is_valid() && cell.obstacle() != CellCode::EMPTY_OBSTACLE && cell.obstacle() != 0;
            floors += floor ? 1 : 0;
            obstacles += obstacle ? 1 : 0;
            if (floor && !obstacle) {
                safe |= quint64(1) << i;
                ++safe_count;
            }
        }
        const double lanes = double(std::max<qsizetype>(width, 1));
        narrow += 1.0 - safe_count / lanes;
        // A single safe lane moving one place in a row of 5 flips two bits and adds 2/5 = 0.4; the
        // first row has nothing to compare with.
        if (r > 0)
            change += std::popcount(safe ^ previous_safe) / lanes;
        previous_safe = safe;
    }
    if (floors == 0 || rows == 0)
        return 0.0;
    narrow /= double(rows);
    change /= double(std::max<qsizetype>(rows - 1, 1));
    const double obstacle_share = double(obstacles) / double(std::max<qint64>(cells, 1));
    const double length = std::min(1.0, double(rows) / 1000.0);
    // For 100 identical rows of 5 lanes, 3 of them safe and no obstacles, narrow is 0.4 and length
    // 0.1, giving 1 + 1.2 + 0.1 = 2.3 at default speed.
    const double base = 1.0 + 3.0 * narrow + 8.0 * change + 6.0 * obstacle_share + length;
    const double speed = std::clamp(settings.playable_speed() / LevelSettings::DEFAULT_SPEED, 0.5, 2.5);
    const double value = std::clamp(base * speed, 0.1, 10.0);
    return std::round(value * 10.0) / 10.0;
}
