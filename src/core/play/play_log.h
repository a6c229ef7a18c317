#pragma once

#include <QLoggingCategory>

/// The play simulation's console lines (building pieces, link groups, events).
Q_DECLARE_LOGGING_CATEGORY(lc_play)
