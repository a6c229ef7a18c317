/*
 * Gives the logging category declared in the header its one definition.
 */
#include "play_log.h"

Q_LOGGING_CATEGORY(lc_play, "nimbrel.play")
