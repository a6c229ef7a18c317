#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

/// Helpers the site's load benches share: latency percentiles and the
/// numeric command-line options.
namespace load_figures {

/// The p-th percentile (0–100) of the values, nearest rank; 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size() - 1) + 0.5));
    return values[i];
}

/// The number after `name` on the command line, or `fallback`.
inline int arg_value(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

} // namespace load_figures
