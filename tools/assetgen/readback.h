// Everything here works from the files on disk, not from the generator's
// in-memory data: the contact sheet and the consistency check.
#pragma once

#include <QString>

namespace ag {

bool writeContactSheet(const QString &assetsDir, const QString &outPng, QString *error);
// Returns the number of failed checks (0 when the set is consistent).
int verifyAssets(const QString &assetsDir);

} // namespace ag
