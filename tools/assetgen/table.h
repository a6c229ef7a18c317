#pragma once

#include <QByteArray>

namespace ag {

// assets/table.json: item codes to palette icons and to model records.
QByteArray itemTableJson();

} // namespace ag
