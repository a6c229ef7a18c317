// Menu music: a calm looping piece synthesised from scratch.
#pragma once

#include <QString>

namespace ag {

// Writes 44.1 kHz 16-bit stereo PCM. The piece loops without a seam: every
// note tail and effect tail that runs past the end wraps round to the start.
bool writeMenuMusic(const QString &wavPath, QString *error);

} // namespace ag
