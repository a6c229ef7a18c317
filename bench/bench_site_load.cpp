// Load on the community site: many clients at once sign in, list, search and
// download against the real nimbrel-site on loopback, each a thread with its
// own HTTP client and a fixed share of the work, the whole run capped in time.
// Prints requests per second, latency percentiles by kind and the errors.
//
//   bench_site_load [--clients N] [--rounds R] [--deadline SECONDS]

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

struct Sample
{
    std::string kind;
    double ms = 0;
    bool ok = false;
    std::string failure; ///< the status or the transport error of a failed request
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size() - 1) + 0.5));
    return values[i];
}

int arg_value(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int clients = std::clamp(arg_value(args, u"--clients"_s, 200), 1, 2000);
    const int rounds = std::clamp(arg_value(args, u"--rounds"_s, 5), 1, 1000);
    const int deadline_s = std::clamp(arg_value(args, u"--deadline"_s, 180), 5, 3600);

    QTemporaryDir dir;
    QProcess site;
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site.start(QStringLiteral(NIMBREL_SITE_BINARY), {u"--port"_s, u"0"_s, u"--data"_s, dir.path() + u"/site"_s});
    if (!site.waitForReadyRead(20000)) {
        std::fprintf(stderr, "the site did not start\n");
        return 1;
    }
    const QRegularExpressionMatch m =
        QRegularExpression(u":(\\d+) "_s).match(QString::fromLocal8Bit(site.readLine()));
    const int port = m.captured(1).toInt();
    if (port <= 0) {
        std::fprintf(stderr, "the site did not say its port\n");
        return 1;
    }

    // Accounts first (registration is not what is measured), a few at a time.
    const auto json = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); };
    {
        std::vector<std::thread> makers;
        std::atomic<int> next = 0;
        std::atomic<int> failed = 0;
        for (int t = 0; t < 8; ++t) {
            makers.emplace_back([&] {
                httplib::Client c("127.0.0.1", port);
                for (int i = next++; i < clients; i = next++) {
                    const auto r = c.Post("/api/auth.php",
                                          json({{u"action"_s, u"register"_s},
                                                {u"account"_s, u"load%1"_s.arg(i)},
                                                {u"password"_s, u"password-%1"_s.arg(i)},
                                                {u"email"_s, QString()}}),
                                          "application/json");
                    if (!r || r->status != 200)
                        ++failed;
                }
            });
        }
        for (std::thread &t : makers)
            t.join();
        if (failed > 0) {
            std::fprintf(stderr, "%d registrations failed\n", failed.load());
            return 1;
        }
    }

    std::mutex samples_mutex;
    std::vector<Sample> samples;
    std::atomic<bool> go = false;
    const Clock::time_point hard_stop = Clock::now() + std::chrono::seconds(deadline_s);
    std::vector<std::thread> threads;
    threads.reserve(size_t(clients));
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            std::vector<Sample> mine;
            httplib::Client c("127.0.0.1", port);
            c.set_connection_timeout(30, 0);
            c.set_read_timeout(30, 0);
            httplib::Headers auth;
            const auto timed = [&](const char *kind, const auto &send) {
                const Clock::time_point t0 = Clock::now();
                httplib::Result r = send();
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                const bool ok = r && r->status == 200;
                mine.push_back({kind, ms, ok,
                                ok ? std::string() : r ? "status " + std::to_string(r->status) : httplib::to_string(r.error())});
                return r;
            };
            while (!go)
                std::this_thread::yield();
            const httplib::Result login = timed("sign in", [&] {
                return c.Post("/api/auth.php",
                              json({{u"action"_s, u"login"_s},
                                    {u"account"_s, u"load%1"_s.arg(i)},
                                    {u"password"_s, u"password-%1"_s.arg(i)}}),
                              "application/json");
            });
            if (login && login->status == 200) {
                const QByteArray token = QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
                                             .object()
                                             .value(u"token"_s)
                                             .toString()
                                             .toLatin1();
                auth.emplace("Authorization", "Bearer " + token.toStdString());
            }
            for (int round = 0; round < rounds && Clock::now() < hard_stop; ++round) {
                const httplib::Result list = timed(round % 2 ? "list hot" : "list new", [&] {
                    return c.Get(round % 2 ? "/api/client.php?action=list&page=1&sort=hot"
                                           : "/api/client.php?action=list&page=1&sort=new",
                                 auth);
                });
                timed("search", [&] {
                    return c.Get("/api/client.php?action=list&page=1&sort=new&q=%E8%B7%B3", auth);
                });
                // A free level of the listing, as the library panel would pick.
                qint64 id = 0;
                if (list && list->status == 200) {
                    const QJsonArray levels = QJsonDocument::fromJson(QByteArray::fromStdString(list->body))
                                                  .object()
                                                  .value(u"levels"_s)
                                                  .toArray();
                    for (const QJsonValue &v : levels) {
                        if (v.toObject().value(u"owned"_s).toBool()) {
                            id = v.toObject().value(u"id"_s).toInteger();
                            break;
                        }
                    }
                }
                const std::string path = "/api/level/?action=download&id=" + std::to_string(id);
                const httplib::Result got = timed("download", [&] { return c.Get(path.c_str(), auth); });
                if (got && got->status == 200 && got->body.size() < 64) {
                    mine.back().ok = false;
                    mine.back().failure = "short package";
                }
            }
            std::lock_guard lock(samples_mutex);
            samples.insert(samples.end(), mine.begin(), mine.end());
        });
    }
    const Clock::time_point start = Clock::now();
    go = true;
    for (std::thread &t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    site.terminate();
    site.waitForFinished(20000);

    std::map<std::string, std::vector<double>> by_kind;
    std::vector<double> all;
    int errors = 0;
    std::map<std::string, int> failures;
    for (const Sample &s : samples) {
        by_kind[s.kind].push_back(s.ms);
        all.push_back(s.ms);
        errors += s.ok ? 0 : 1;
        if (!s.ok)
            ++failures[s.kind + ": " + s.failure];
    }
    std::printf("site load: %d clients, %d rounds each, %zu requests in %.2f s\n", clients, rounds, samples.size(),
                seconds);
    std::printf("  requests per second: %.0f\n", double(samples.size()) / seconds);
    std::printf("  errors: %d\n", errors);
    for (const auto &[what, count] : failures)
        std::printf("    %s: %d\n", what.c_str(), count);
    std::printf("  %-9s %8s %9s %9s %9s %9s\n", "kind", "count", "min ms", "p50 ms", "p99 ms", "max ms");
    for (const auto &[kind, values] : by_kind)
        std::printf("  %-9s %8zu %9.1f %9.1f %9.1f %9.1f\n", kind.c_str(), values.size(), percentile(values, 0),
                    percentile(values, 50), percentile(values, 99), percentile(values, 100));
    std::printf("  %-9s %8zu %9.1f %9.1f %9.1f %9.1f\n", "all", all.size(), percentile(all, 0), percentile(all, 50),
                percentile(all, 99), percentile(all, 100));
    std::printf("  exit code of the site: %d\n", site.exitCode());
    return errors == 0 && site.exitCode() == 0 ? 0 : 1;
}
