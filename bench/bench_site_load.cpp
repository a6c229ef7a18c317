// Load on the community site, against the real nimbrel-site on loopback.
//
//   bench_site_load [--clients N] [--rounds R] [--deadline SECONDS]
//       many clients at once sign in, list, search and download, each a
//       thread with its own HTTP client and a fixed share of the work, the
//       whole run capped in time: requests per second, latency percentiles
//       by kind and the errors.
//   bench_site_load --home-ratio [--seconds S] [--connections C]
//       the home page with one new connection per request (wrk, C clients),
//       as a ratio against a hello-world server on the same HTTP layer and
//       worker count, measured in the same run.
//   bench_site_load --level-page [--seconds S] [--connections C]
//       a level's page and its picture in turn on keep-alive connections
//       (wrk, C clients): pages with their picture a second, and the ratio
//       against the hello-world baseline measured the same way.
//   bench_site_load --slow [--connections N]
//       N connections that send a header line now and then and never end
//       their request, while a normal client is timed; then whether the
//       site dropped them once their header time was up; the site's peak RSS.
//   bench_site_load --attacks
//       the site's peak RSS under each attack on its HTTP layer: many
//       ranges, coded bodies, header floods, map bombs, 100 uploads near
//       the size limit at once (with the default upload slots, then with a
//       slot for each).

#include "load_figures.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "format/level_package.h"
#include "format/level_settings.h"
#include "http_server.h"
#include "site_seed.h"

#include <QBuffer>
#include <QFile>

#include <httplib.h>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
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

using load_figures::arg_value;
using load_figures::percentile;


// --- the site and its helpers as processes

/// nimbrel-site (or this program as the hello-world server) in a process
/// of its own on a free port, ended when this object ends.
class ServerProcess
{
public:
    bool start(const QStringList &site_args, bool hello = false)
    {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (hello)
            _process.start(QCoreApplication::applicationFilePath(), QStringList{u"--hello-server"_s} + site_args);
        else
            _process.start(QStringLiteral(NIMBREL_SITE_BINARY),
                           QStringList{u"--port"_s, u"0"_s, u"--data"_s, _dir.path() + u"/site"_s} + site_args);
        if (!_process.waitForReadyRead(20000))
            return false;
        _port = QRegularExpression(u":(\\d+)"_s).match(QString::fromLocal8Bit(_process.readLine())).captured(1).toInt();
        return _port > 0;
    }
    ~ServerProcess()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(20000))
                _process.kill();
        }
    }
    int port() const { return _port; }
    qint64 pid() const { return _process.processId(); }

private:
    QTemporaryDir _dir;
    QProcess _process;
    int _port = 0;
};

/// Resident memory of a process in MiB, from /proc; `field` is VmRSS or
/// VmHWM (the peak).
double memory_mib(qint64 pid, const char *field)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

/// The highest resident memory of a process while this object lives,
/// sampled every two milliseconds.
class PeakMemory
{
public:
    explicit PeakMemory(qint64 pid) : _pid(pid)
    {
        // Once here and once at the end as well: on a busy machine a short
        // phase may be over before the watching thread first runs.
        _peak = memory_mib(_pid, "VmRSS:");
        _thread = std::thread([this] {
            while (!_done) {
                _peak = std::max(_peak.load(), memory_mib(_pid, "VmRSS:"));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PeakMemory() { stop(); }
    double stop()
    {
        _done = true;
        if (_thread.joinable()) {
            _thread.join();
            _peak = std::max(_peak.load(), memory_mib(_pid, "VmRSS:"));
        }
        return _peak;
    }

private:
    qint64 _pid;
    std::atomic<bool> _done = false;
    std::atomic<double> _peak = 0;
    std::thread _thread;
};

// --- raw connections

/// A blocking connection from a chosen loopback address.
int connect_from(int port, const std::string &from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(quint16(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    timeval limit = {30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

/// The address of client `i`: spread over 127.0.0.2 and up, 40 to an
/// address, as many users would come.
std::string client_address(int i)
{
    return "127.0.0." + std::to_string(2 + i / 40 % 250);
}

bool send_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

/// Sends the parts in turn and reads the reply to the end of the
/// connection: its status, 0 when none came.
int exchange(int port, const std::string &from, const std::vector<std::string_view> &parts, size_t *body_bytes = nullptr)
{
    const int fd = connect_from(port, from);
    if (fd < 0)
        return 0;
    for (const std::string_view part : parts) {
        if (!send_all(fd, part.data(), part.size()))
            break;
    }
    std::string reply;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, size_t(n));
    ::close(fd);
    if (body_bytes) {
        const size_t head = reply.find("\r\n\r\n");
        *body_bytes = head == std::string::npos ? 0 : reply.size() - head - 4;
    }
    return reply.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string json_text(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

QByteArray sign_up(int port, const QString &name)
{
    httplib::Client c("127.0.0.1", port);
    const auto r = c.Post("/api/auth.php",
                          json_text({{u"action"_s, u"register"_s}, {u"account"_s, name}, {u"password"_s, u"password-1"_s}}),
                          "application/json");
    return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value(u"token"_s).toString().toLatin1()
             : QByteArray();
}

/// The head and tail of an upload form around its package: the package
/// is sent between them from a buffer shared by every client.
std::pair<std::string, std::string> upload_frame(const QByteArray &token, size_t package_size)
{
    const std::string head_part = "--BoUnDaRy\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nLoad\r\n"
                                  "--BoUnDaRy\r\nContent-Disposition: form-data; name=\"price\"\r\n\r\n0\r\n"
                                  "--BoUnDaRy\r\nContent-Disposition: form-data; name=\"file\"; filename=\"l.zip\"\r\n"
                                  "Content-Type: application/zip\r\n\r\n";
    const std::string tail = "\r\n--BoUnDaRy--\r\n";
    const std::string head = "POST /api/level/index.php?action=upload HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                             "Authorization: Bearer " + token.toStdString() + "\r\n"
                             "Content-Type: multipart/form-data; boundary=BoUnDaRy\r\nContent-Length: "
                             + std::to_string(head_part.size() + package_size + tail.size()) + "\r\n\r\n" + head_part;
    return {head, tail};
}

/// Runs `job(i)` on `count` threads at once; the statuses it returns, counted.
std::map<int, int> in_parallel(int count, const std::function<int(int)> &job)
{
    std::mutex mutex;
    std::map<int, int> statuses;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            const int status = job(i);
            std::lock_guard lock(mutex);
            ++statuses[status];
        });
    }
    for (std::thread &t : threads)
        t.join();
    return statuses;
}

std::string status_text(const std::map<int, int> &statuses)
{
    std::string out;
    for (const auto &[status, count] : statuses)
        out += (out.empty() ? "" : ", ") + std::to_string(count) + " x " + (status ? std::to_string(status) : "none");
    return out;
}

// --- the modes

/// The same page straight from libmicrohttpd, answered on its polling
/// threads: what the library itself does without our worker hand-off.
int raw_library_hello()
{
    static const char body[] = "hello";
    const auto answer = [](void *, MHD_Connection *connection, const char *, const char *, const char *, const char *,
                           size_t *, void **) -> MHD_Result {
        MHD_Response *r = MHD_create_response_from_buffer(5, const_cast<char *>(body), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(r, "Content-Type", "text/plain");
        const MHD_Result queued = MHD_queue_response(connection, 200, r);
        MHD_destroy_response(r);
        return queued;
    };
    MHD_Daemon *daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO, 0, nullptr,
                                          nullptr, answer, nullptr, MHD_OPTION_THREAD_POOL_SIZE,
                                          unsigned(HttpLimits{}.polling_threads), MHD_OPTION_LISTEN_BACKLOG_SIZE,
                                          1024u, MHD_OPTION_END);
    if (!daemon)
        return 1;
    std::printf("hello: serving http://127.0.0.1:%d\n", int(MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port));
    std::fflush(stdout);
    for (;;)
        pause(); // until the bench ends this process
}

/// The same page from cpp-httplib with the worker pool the site had on it.
int httplib_hello()
{
    httplib::Server server;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::clamp<size_t>(size_t(cores) * 16, 64, 256);
    server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    server.Get("/", [](const httplib::Request &, httplib::Response &res) { res.set_content("hello", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::printf("hello: serving http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}

int hello_server()
{
    HttpServer server;
    HttpLimits limits;
    limits.max_connections_per_address = 0;
    server.set_limits(limits);
    server.route({"GET"}, "/", [](const HttpRequest &, HttpResponse &res) { res.set_content("hello", "text/plain"); });
    std::string error;
    if (!server.listen("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("hello: serving http://127.0.0.1:%d\n", server.port());
    std::fflush(stdout);
    server.wait(); // until the bench ends this process
    return 0;
}

/// wrk's requests per second, -1 when it did not run. By default every
/// request asks for the home page on a new connection; `wrk_args` replaces
/// that (a script, other headers), `path` the address.
double wrk_rate(int port, int connections, int seconds, std::string *errors,
                const QStringList &wrk_args = {u"-H"_s, u"Connection: close"_s}, const QString &path = u"/"_s)
{
    QProcess wrk;
    wrk.start(u"wrk"_s, QStringList{u"-t4"_s, u"-c%1"_s.arg(connections), u"-d%1s"_s.arg(seconds)} + wrk_args
                            + QStringList{u"http://127.0.0.1:%1%2"_s.arg(port).arg(path)});
    if (!wrk.waitForStarted(5000) || !wrk.waitForFinished((seconds + 30) * 1000))
        return -1;
    const QString out = QString::fromLocal8Bit(wrk.readAllStandardOutput());
    const QRegularExpressionMatch non_2xx = QRegularExpression(u"Non-2xx or 3xx responses: (\\d+)"_s).match(out);
    const QRegularExpressionMatch socket = QRegularExpression(u"Socket errors: ([^\\n]*)"_s).match(out);
    *errors = (non_2xx.hasMatch() ? "non-2xx " + non_2xx.captured(1).toStdString() + "; " : std::string())
              + (socket.hasMatch() ? "socket " + socket.captured(1).toStdString() : std::string("none"));
    const QRegularExpressionMatch m = QRegularExpression(u"Requests/sec:\\s+([0-9.]+)"_s).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

int home_ratio(const QStringList &args)
{
    const int seconds = std::clamp(arg_value(args, u"--seconds"_s, 10), 1, 600);
    const int connections = std::clamp(arg_value(args, u"--connections"_s, 200), 1, 5000);
    ServerProcess hello;
    ServerProcess raw;
    ServerProcess old;
    ServerProcess site;
    if (!hello.start({}, true) || !raw.start({u"library"_s}, true) || !old.start({u"httplib"_s}, true)
        || !site.start({u"--max-connections-per-address"_s, u"0"_s})) {
        std::fprintf(stderr, "the servers did not start\n");
        return 1;
    }
    std::printf("home page, %d clients, one new connection per request, %d s each (wrk -t4)\n", connections, seconds);
    double hello_rate = 0;
    double site_rate = 0;
    const std::pair<ServerProcess *, const char *> runs[] = {
        {&hello, "hello-world on the site's HTTP layer (the baseline)"},
        {&site, "site home page"},
        {&raw, "hello-world straight from libmicrohttpd, no hand-off"},
        {&old, "hello-world on cpp-httplib, 16 workers a core"},
    };
    for (const auto &[server, name] : runs) {
        std::string errors;
        const double rate = wrk_rate(server->port(), connections, seconds, &errors);
        if (rate <= 0) {
            std::fprintf(stderr, "wrk did not run (Debian's wrk package)\n");
            return 1;
        }
        std::printf("  %-54s %9.0f requests/s (errors: %s)\n", name, rate, errors.c_str());
        std::fflush(stdout);
        if (server == &hello)
            hello_rate = rate;
        else if (server == &site)
            site_rate = rate;
    }
    std::printf("  ratio, site against the baseline: %.3f x (target >= 0.3)\n", site_rate / hello_rate);
    std::printf("  site peak RSS: %.1f MiB\n", memory_mib(site.pid(), "VmHWM:"));
    return 0;
}

/// A level's page with its picture, as a browser with keep-alive asks for
/// them (the page, then its picture, on the same connection), from C
/// clients; against the hello-world baseline measured the same way.
int level_page_load(const QStringList &args)
{
    const int seconds = std::clamp(arg_value(args, u"--seconds"_s, 10), 1, 600);
    const int connections = std::clamp(arg_value(args, u"--connections"_s, 200), 1, 5000);
    QTemporaryDir dir;
    const QString script = dir.path() + u"/page_and_picture.lua"_s;
    QFile lua(script);
    if (!dir.isValid() || !lua.open(QIODevice::WriteOnly)
        || lua.write("local n = 0\n"
                     "request = function()\n"
                     "  n = n + 1\n"
                     "  local path = (n % 2 == 0) and '/levels/1/picture' or '/levels/1'\n"
                     "  return wrk.format('GET', path, {['Accept-Language'] = 'en'})\n"
                     "end\n")
               < 0) {
        std::fprintf(stderr, "cannot write the wrk script\n");
        return 1;
    }
    lua.close();
    ServerProcess hello;
    ServerProcess site;
    if (!hello.start({}, true) || !site.start({u"--max-connections-per-address"_s, u"0"_s})) {
        std::fprintf(stderr, "the servers did not start\n");
        return 1;
    }
    std::printf("level page and its picture, %d clients with keep-alive, %d s each (wrk -t4)\n", connections,
                seconds);
    std::string errors;
    const double hello_rate = wrk_rate(hello.port(), connections, seconds, &errors, {});
    if (hello_rate <= 0) {
        std::fprintf(stderr, "wrk did not run (Debian's wrk package)\n");
        return 1;
    }
    std::printf("  %-54s %9.0f requests/s (errors: %s)\n", "hello-world on the site's HTTP layer (the baseline)",
                hello_rate, errors.c_str());
    const double site_rate = wrk_rate(site.port(), connections, seconds, &errors, {u"-s"_s, script}, u"/levels/1"_s);
    if (site_rate <= 0) {
        std::fprintf(stderr, "wrk did not run against the site\n");
        return 1;
    }
    std::printf("  %-54s %9.0f requests/s (errors: %s)\n", "site: level page, then its picture", site_rate,
                errors.c_str());
    std::printf("  pages with their picture: %.0f a second (target >= 1000)\n", site_rate / 2);
    std::printf("  ratio, site against the baseline: %.3f x\n", site_rate / hello_rate);
    std::printf("  site peak RSS: %.1f MiB\n", memory_mib(site.pid(), "VmHWM:"));
    return 0;
}

int slow_connections(const QStringList &args)
{
    const int count = std::clamp(arg_value(args, u"--connections"_s, 500), 1, 5000);
    ServerProcess site;
    if (!site.start({})) {
        std::fprintf(stderr, "the site did not start\n");
        return 1;
    }
    const auto timed_request = [&] {
        const Clock::time_point t0 = Clock::now();
        const std::string request = "GET /api/site.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        const int status = exchange(site.port(), "127.0.0.1", {request});
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        return std::make_pair(status, ms);
    };
    PeakMemory peak(site.pid());
    std::vector<int> slow;
    for (int i = 0; i < count; ++i) {
        const int fd = connect_from(site.port(), client_address(i));
        const std::string_view opening = "GET /api/site.php HTTP/1.1\r\nHost: x\r\n";
        if (fd >= 0 && send_all(fd, opening.data(), opening.size()))
            slow.push_back(fd);
        else if (fd >= 0)
            ::close(fd);
    }
    std::printf("slow clients: %zu of %d connections open, each sends a header line every 2 s\n", slow.size(), count);
    std::vector<double> times;
    int failed = 0;
    // A normal client, timed while they drip, until the site's header time
    // (10 s) is well past.
    const Clock::time_point start = Clock::now();
    Clock::time_point next_drip = start;
    while (Clock::now() - start < std::chrono::seconds(13)) {
        if (Clock::now() >= next_drip) {
            for (const int fd : slow)
                ::send(fd, "X-Drip: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT); // 11: without the final NUL
            next_drip += std::chrono::seconds(2);
        }
        const auto [status, ms] = timed_request();
        if (status == 200)
            times.push_back(ms);
        else
            ++failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int dropped = 0;
    for (const int fd : slow) {
        pollfd p = {fd, POLLIN, 0};
        char c;
        if (::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0)
            ++dropped;
        ::close(fd);
    }
    std::printf("  normal requests meanwhile: %zu answered, %d failed; p50 %.1f ms, max %.1f ms (target: within 1 s)\n",
                times.size(), failed, percentile(times, 50), percentile(times, 100));
    std::printf("  slow connections the site had dropped after 13 s: %d of %zu\n", dropped, slow.size());
    std::printf("  site peak RSS: %.1f MiB\n", peak.stop());
    return failed == 0 ? 0 : 1;
}

int attacks()
{
    ServerProcess site;
    if (!site.start({})) {
        std::fprintf(stderr, "the site did not start\n");
        return 1;
    }
    const int port = site.port();
    std::printf("attacks on the HTTP layer (each client from one of many loopback addresses)\n");
    std::printf("  %-58s %12s  %s\n", "attack", "peak RSS MiB", "replies");
    std::printf("  %-58s %12.1f\n", "idle, after start", memory_mib(site.pid(), "VmRSS:"));
    const auto phase = [&](ServerProcess &server, const char *name, int clients, const std::function<int(int)> &job) {
        PeakMemory peak(server.pid());
        const std::map<int, int> statuses = in_parallel(clients, job);
        std::printf("  %-58s %12.1f  %s\n", name, peak.stop(), status_text(statuses).c_str());
        std::fflush(stdout);
    };

    // A cover near its 3 MiB limit to ask ranges of.
    const QByteArray token = sign_up(port, u"attacker"_s);
    QByteArray cover = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(3 * 1024 * 1024 - 64, 'c');
    {
        httplib::Client c("127.0.0.1", port);
        httplib::MultipartFormDataItems items = {
            {"title", "Cover", "", ""},
            {"price", "0", "", ""},
            {"file", SiteSeed::example_package(0).toStdString(), "l.zip", "application/zip"},
            {"cover", cover.toStdString(), "c.png", "image/png"},
        };
        const auto r = c.Post("/api/level/index.php?action=upload", {{"Authorization", "Bearer " + token.toStdString()}},
                              items);
        if (!r || r->status != 200) {
            std::fprintf(stderr, "the cover upload failed: %s\n", r ? r->body.c_str() : "no reply");
            return 1;
        }
        const qint64 id = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value(u"id"_s).toInteger();
        std::string ranges = "Range: bytes=0-";
        for (int i = 1; i < 300; ++i)
            ranges += ",0-";
        const std::string request = "GET /cover/" + std::to_string(id) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                    + ranges + "\r\n\r\n";
        phase(site, "300 x '0-' ranges of a 3 MiB cover, 6 at once, 5 times", 6, [&](int i) {
            int status = 0;
            for (int round = 0; round < 5; ++round)
                status = exchange(port, client_address(i), {request});
            return status;
        });
    }
    const std::string zeros(1024 * 1024, '\0');
    for (const char *coding : {"gzip", "deflate"}) {
        const std::string head = std::string("POST /api/auth.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                             "Content-Type: application/json\r\nContent-Encoding: ") + coding
                                 + "\r\nContent-Length: " + std::to_string(zeros.size()) + "\r\n\r\n";
        phase(site, (std::string("1 MiB bodies sent as ") + coding + ", 6 at once").c_str(), 6,
              [&](int i) { return exchange(port, client_address(i), {head, zeros}); });
    }
    {
        // 1,000,000 header lines (about 20 MB) each, or as many as the site takes.
        std::string lines;
        for (int i = 0; i < 5000; ++i)
            lines += "X-Filler: " + std::to_string(i) + "\r\n";
        phase(site, "1,000,000 header lines, 6 at once", 6, [&](int i) {
            std::vector<std::string_view> parts = {"GET /api/site.php HTTP/1.1\r\nHost: x\r\n"};
            for (int k = 0; k < 200; ++k)
                parts.push_back(lines);
            parts.push_back("\r\n");
            return exchange(port, client_address(i), parts);
        });
    }
    // Map bombs: far past the map text limit (refused unread), and just
    // under it (read, at the cost of about three times the text).
    for (const int map_mib : {64, 39}) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        LevelPackage::write_entries(buffer, {{LevelPackage::info_entry,
                                              QVariant(LevelSettings::for_new_level(u"x"_s).entry_text())},
                                             {LevelPackage::map_entry,
                                              QVariant(QByteArray(qsizetype(map_mib) * 1024 * 1024, ' '))}});
        const std::string bomb = buffer.data().toStdString();
        const auto [head, tail] = upload_frame(token, bomb.size());
        const std::string name = "map bombs (" + std::to_string(bomb.size() / 1024) + " KiB, map "
                                 + std::to_string(map_mib) + " MiB), 20 at once";
        phase(site, name.c_str(), 20, [&](int i) { return exchange(port, client_address(i), {head, bomb, tail}); });
    }
    // Near the 16 MiB package limit: the bytes of no level, so every one is
    // streamed whole to disk and then refused by the package check.
    const std::string near_limit = "PK\x03\x04" + std::string(16 * 1024 * 1024 - 1024, 'u');
    const auto uploads = [&](ServerProcess &server, const QByteArray &by, const char *name) {
        const auto [head, tail] = upload_frame(by, near_limit.size());
        phase(server, name, 100,
              [&](int i) { return exchange(server.port(), client_address(i), {head, near_limit, tail}); });
    };
    uploads(site, token, "100 uploads of 16 MiB at once (default: 8 upload slots)");
    std::printf("  %-58s %12.1f\n", "after all of it (resident now)", memory_mib(site.pid(), "VmRSS:"));

    ServerProcess open_site;
    if (!open_site.start({u"--max-uploads"_s, u"100"_s})) {
        std::fprintf(stderr, "the second site did not start\n");
        return 1;
    }
    uploads(open_site, sign_up(open_site.port(), u"uploader"_s), "100 uploads of 16 MiB at once, 100 upload slots");
    return 0;
}

} // namespace

int mixed_load(const QStringList &args)
{
    const int clients = std::clamp(arg_value(args, u"--clients"_s, 200), 1, 2000);
    const int rounds = std::clamp(arg_value(args, u"--rounds"_s, 5), 1, 1000);
    const int deadline_s = std::clamp(arg_value(args, u"--deadline"_s, 180), 5, 3600);

    QTemporaryDir dir;
    QProcess site;
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // All the clients come from one address here: the limits per address
    // are for floods, not for a load made to stand for many users.
    site.start(QStringLiteral(NIMBREL_SITE_BINARY),
               {u"--port"_s, u"0"_s, u"--data"_s, dir.path() + u"/site"_s, u"--max-connections-per-address"_s, u"0"_s,
                u"--registrations-per-hour"_s, u"1000000"_s});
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(u"--hello-server"_s))
        return args.contains(u"library"_s) ? raw_library_hello()
               : args.contains(u"httplib"_s) ? httplib_hello()
                                              : hello_server();
    if (args.contains(u"--home-ratio"_s))
        return home_ratio(args);
    if (args.contains(u"--slow"_s))
        return slow_connections(args);
    if (args.contains(u"--level-page"_s))
        return level_page_load(args);
    if (args.contains(u"--attacks"_s))
        return attacks();
    return mixed_load(args);
}
