#include "http_server.h"

#include "upload_form.h"
#include "worker_pool.h"

#include <QLoggingCategory>

#include <microhttpd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lc_http, "nimbrel.site.http", QtWarningMsg)

namespace {

constexpr long long NO_DEADLINE = LLONG_MAX;
constexpr int LISTEN_BACKLOG = 1024;
constexpr long long DISCARD_FACTOR = 4;
/// The niceness of the threads that check uploads and of those that hash
/// passwords, against the process's others: a hash is tens of milliseconds
/// of a core that a sign-in waits for once, while a listing waits for a
/// core for every reply.
constexpr int UPLOAD_NICE = 5;
constexpr int HASHING_NICE = 10;

long long now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool same_text(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

/// A whole decimal number of at most 18 digits; -1 for anything else.
long long decimal(const std::string &text)
{
    if (text.empty() || text.size() > 18)
        return -1;
    long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string address_text(const sockaddr *addr)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!addr)
        return {};
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(addr)->sin_addr, text, sizeof text);
    else if (addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr, text, sizeof text);
    return text;
}

void log_library(void *, const char *format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qCDebug(lc_http).noquote() << QString::fromLocal8Bit(text).trimmed();
}

} // namespace

/// One connection as the watchdog sees it: the deadline by which its client
/// must have sent what it owes (the headers, then the body).
struct HttpServer::Link
{
    int fd = -1;
    std::atomic<long long> deadline = NO_DEADLINE;
    bool cut = false;
};

/// One request from its first line to the end of its reply.
struct HttpServer::Exchange
{
    enum class Stage { fresh, reading, working, answered };

    HttpRequest req;
    HttpResponse res;
    const Route *route = nullptr;
    std::unique_ptr<UploadForm> form;
    Stage stage = Stage::fresh;
    std::atomic<bool> ready = false;
    size_t uri_bytes = 0;
    long long received = 0;
    long long max_body = 0;
    long long max_read = 0;   ///< max_body, or what is read past before a refusal
    int body_error = 0;       ///< the refusal to give once the body has been read past
    bool holds_upload = false;
    long long range_start = 0;
    long long range_length = -1; ///< -1: the whole body
};

HttpServer::HttpServer() = default;

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::set_tls(const std::string &cert_pem, const std::string &key_pem)
{
    _tls_cert = cert_pem;
    _tls_key = key_pem;
}

void HttpServer::route(const std::vector<std::string> &methods, const std::string &pattern, Handler handler,
                       RouteOptions options)
{
    _routes.push_back({methods, std::regex(pattern), std::move(handler), options});
}

void HttpServer::route(const std::vector<std::string> &methods, const std::string &pattern, Handler handler)
{
    route(methods, pattern, std::move(handler), RouteOptions());
}

const HttpServer::Route *HttpServer::_find_route(const std::string &path, const std::string &method,
                                                 bool *path_known) const
{
    *path_known = false;
    for (const Route &r : _routes) {
        if (!std::regex_match(path, r.pattern))
            continue;
        *path_known = true;
        if (std::find(r.methods.begin(), r.methods.end(), method) != r.methods.end())
            return &r;
    }
    return nullptr;
}

bool HttpServer::listen(const std::string &host, int port, std::string *error)
{
    const auto refuse = [error](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return refuse("cannot listen on " + host + ":" + std::to_string(port));
    const int family = found->ai_family;
    _listen_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Only SO_REUSEADDR (a restart need not wait out old connections), not
    // SO_REUSEPORT: a second server started on a port in use must fail, not
    // quietly take half of its connections.
    int yes = 1;
    const bool bound = _listen_fd >= 0 && setsockopt(_listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
                       ::bind(_listen_fd, found->ai_addr, found->ai_addrlen) == 0 &&
                       ::listen(_listen_fd, LISTEN_BACKLOG) == 0;
    freeaddrinfo(found);
    sockaddr_storage local = {};
    socklen_t local_size = sizeof local;
    if (!bound || getsockname(_listen_fd, reinterpret_cast<sockaddr *>(&local), &local_size) != 0) {
        if (_listen_fd >= 0)
            ::close(_listen_fd);
        _listen_fd = -1;
        return refuse("cannot listen on " + host + ":" + std::to_string(port));
    }
    _port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&local)->sin6_port
                                     : reinterpret_cast<sockaddr_in *>(&local)->sin_port);

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int workers = _limits.workers > 0 ? _limits.workers : int(std::clamp(cores * 2, 4u, 32u));
    _quick_pool = std::make_unique<WorkerPool>(workers, "site-quick");
    // Writes spend their time waiting for the writer's commit, not on a
    // core: as many threads as read, so a burst of them never queues.
    _writing_pool = std::make_unique<WorkerPool>(workers, "site-writing");
    // Uploads and hashes are work a client waits seconds for anyway; their
    // threads run at a lower priority so that, on a busy machine, the
    // cores go to the quick requests first.
    _upload_pool = std::make_unique<WorkerPool>(std::clamp(_limits.max_uploads, 1, 64), "site-upload", UPLOAD_NICE);
    // Hashing waits for SiteCrypto's few hashing slots; a handful of
    // threads keep them busy, and a flood of sign-ins queues here.
    _hashing_pool =
        std::make_unique<WorkerPool>(int(std::clamp(cores / 2, 2u, 8u)), "site-hashing", HASHING_NICE);

    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (family == AF_INET6)
        flags |= MHD_USE_IPv6;
    std::vector<MHD_OptionItem> more;
    if (!_tls_cert.empty()) {
        flags |= MHD_USE_TLS;
        more.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(_tls_cert.c_str())});
        more.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(_tls_key.c_str())});
    }
    if (_limits.polling_threads > 1)
        more.push_back({MHD_OPTION_THREAD_POOL_SIZE, _limits.polling_threads, nullptr});
    more.push_back({MHD_OPTION_END, 0, nullptr});

    using Access = MHD_Result (*)(void *, MHD_Connection *, const char *, const char *, const char *, const char *,
                                  size_t *, void **);
    const Access access = [](void *cls, MHD_Connection *connection, const char *, const char *method,
                             const char *, const char *upload_data, size_t *upload_data_size,
                             void **context) -> MHD_Result {
        return _on_request(cls, connection, method, upload_data, upload_data_size, context) ? MHD_YES : MHD_NO;
    };
    using Completed = void (*)(void *, MHD_Connection *, void **, MHD_RequestTerminationCode);
    const Completed completed = [](void *cls, MHD_Connection *connection, void **context,
                                   MHD_RequestTerminationCode) { _on_completed(cls, connection, context); };
    using Notify = void (*)(void *, MHD_Connection *, void **, MHD_ConnectionNotificationCode);
    const Notify notify = [](void *cls, MHD_Connection *connection, void **socket_context,
                             MHD_ConnectionNotificationCode code) {
        _on_connection(cls, connection, socket_context, code == MHD_CONNECTION_NOTIFY_STARTED);
    };
    using UriLog = void *(*)(void *, const char *, MHD_Connection *);
    const UriLog uri_log = &HttpServer::_on_uri;
    using Logger = void (*)(void *, const char *, va_list);
    const Logger logger = &log_library;

    // The pool holds the request line, the headers and the read and write
    // buffers: the header limit plus room for the buffers. At the default
    // it stays at 32 KiB, the largest the library takes from malloc rather
    // than mapping (and unmapping) pages for every connection.
    const size_t pool = size_t(std::max(_limits.max_header_bytes, 1024)) + 16 * 1024;
    _daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, access, this, MHD_OPTION_LISTEN_SOCKET, MHD_socket(_listen_fd),
        MHD_OPTION_CONNECTION_LIMIT, unsigned(std::max(_limits.max_connections, 1)),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(std::max(_limits.max_connections_per_address, 0)),
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(std::max(_limits.idle_timeout_seconds, 1)),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, pool, MHD_OPTION_NOTIFY_COMPLETED, completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, notify, this, MHD_OPTION_URI_LOG_CALLBACK, uri_log, this,
        MHD_OPTION_EXTERNAL_LOGGER, logger, nullptr, MHD_OPTION_ARRAY, more.data(), MHD_OPTION_END);
    if (!_daemon) {
        ::close(_listen_fd);
        _listen_fd = -1;
        _quick_pool.reset();
        _writing_pool.reset();
        _upload_pool.reset();
        _hashing_pool.reset();
        return refuse(_tls_cert.empty() ? "the HTTP server cannot start" : "the TLS certificate or key cannot be used");
    }
    _watchdog = std::thread([this] { _watch(); });
    return true;
}

void HttpServer::wait()
{
    std::unique_lock lock(_state_mutex);
    _state_changed.wait(lock, [this] { return _done; });
}

void HttpServer::stop()
{
    std::unique_lock lock(_state_mutex);
    if (_stopped) {
        _state_changed.wait(lock, [this] { return _done; });
        return;
    }
    _stopped = true;
    lock.unlock();
    _state_changed.notify_all();
    if (_watchdog.joinable())
        _watchdog.join();
    if (_daemon) {
        // The handlers at work finish and resume their connections (a
        // suspended connection must not outlive the daemon); whatever
        // arrives meanwhile meets closed pools and is told to come back.
        // Not MHD_quiesce_daemon: with a pool of epoll threads it races
        // them over the listening socket's place in their sets, and the
        // library aborts the process when it loses.
        _quick_pool->close();
        _writing_pool->close();
        _upload_pool->close();
        _hashing_pool->close();
        // Closes the listening socket too.
        MHD_stop_daemon(_daemon);
        _daemon = nullptr;
        _listen_fd = -1;
    } else if (_listen_fd >= 0) {
        ::close(_listen_fd);
        _listen_fd = -1;
    }
    lock.lock();
    _done = true;
    lock.unlock();
    _state_changed.notify_all();
}

void HttpServer::_watch()
{
    const int shortest = std::max(1, std::min(_limits.header_timeout_ms, _limits.body_timeout_ms));
    const auto tick = std::chrono::milliseconds(std::clamp(shortest / 4, 5, 250));
    std::unique_lock state(_state_mutex);
    while (!_stopped) {
        _state_changed.wait_for(state, tick);
        const long long now = now_ms();
        std::lock_guard lock(_links_mutex);
        for (Link *link : _links) {
            // Shutting the socket down (not closing it: the library owns
            // it) makes the library see the end and close the connection.
            if (!link->cut && link->deadline.load() < now) {
                link->cut = true;
                ::shutdown(link->fd, SHUT_RDWR);
            }
        }
    }
}

void HttpServer::_on_connection(void *cls, MHD_Connection *connection, void **socket_context, bool started)
{
    auto *self = static_cast<HttpServer *>(cls);
    std::lock_guard lock(self->_links_mutex);
    if (started) {
        const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        auto *link = new Link;
        link->fd = info ? info->connect_fd : -1;
        link->deadline = now_ms() + self->_limits.header_timeout_ms;
        self->_links.push_back(link);
        *socket_context = link;
    } else if (auto *link = static_cast<Link *>(*socket_context)) {
        // Called before the library closes the socket, so the watchdog
        // never shuts down a number that has been given to another one.
        std::erase(self->_links, link);
        delete link;
        *socket_context = nullptr;
    }
}

void *HttpServer::_on_uri(void *, const char *uri, MHD_Connection *)
{
    auto *ex = new Exchange;
    const std::string raw = uri ? uri : "";
    ex->uri_bytes = raw.size();
    const size_t q = raw.find('?');
    ex->req.path = HttpRequest::decode_url(raw.substr(0, q), false);
    if (q != std::string::npos)
        ex->req.params = HttpRequest::parse_query(raw.substr(q + 1));
    return ex;
}

int HttpServer::_on_request(void *cls, MHD_Connection *connection, const char *method, const char *upload_data,
                            size_t *upload_data_size, void **context)
{
    auto *self = static_cast<HttpServer *>(cls);
    if (!*context)
        *context = _on_uri(cls, "", connection);
    Exchange &ex = *static_cast<Exchange *>(*context);
    switch (ex.stage) {
    case Exchange::Stage::fresh: return self->_begin(connection, ex, method);
    case Exchange::Stage::reading:
        if (*upload_data_size > 0) {
            const size_t size = *upload_data_size;
            *upload_data_size = 0;
            ex.received += (long long)size;
            if (ex.received > ex.max_read)
                return false; // only a chunked body gets here: its length was not known before
            if (ex.body_error)
                return true; // read past
            if (ex.form && !ex.form->feed(upload_data, size))
                ex.body_error = ex.form->error_status();
            else if (!ex.form)
                ex.req.body.append(upload_data, size);
            return true;
        }
        return self->_dispatch(connection, ex);
    case Exchange::Stage::working:
        return ex.ready ? self->_answer(connection, ex) : true;
    case Exchange::Stage::answered: return true;
    }
    return false;
}

int HttpServer::_begin(MHD_Connection *connection, Exchange &ex, const char *method)
{
    ex.req.method = method ? method : "";
    // A HEAD is served as a GET; the library sends no body for it.
    if (ex.req.method == "HEAD")
        ex.req.method = "GET";
    size_t header_bytes = ex.uri_bytes;
    struct Counted
    {
        HttpRequest *req;
        size_t *bytes;
        int max_count;
    } counted{&ex.req, &header_bytes, _limits.max_header_count};
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void *cls, MHD_ValueKind, const char *key, const char *value) {
            auto *c = static_cast<Counted *>(cls);
            *c->bytes += std::strlen(key) + (value ? std::strlen(value) : 0) + 4;
            // One past the limit is enough to refuse; more need not be held.
            if (int(c->req->headers.size()) > c->max_count)
                return MHD_NO;
            c->req->headers.emplace_back(key, value ? value : "");
            return MHD_YES;
        },
        &counted);
    const MHD_ConnectionInfo *addr = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    ex.req.remote_addr = address_text(addr ? addr->client_addr : nullptr);
    const MHD_ConnectionInfo *socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (auto *link = socket ? static_cast<Link *>(socket->socket_context) : nullptr)
        link->deadline = now_ms() + _limits.body_timeout_ms;

    if (int(ex.req.headers.size()) > _limits.max_header_count || header_bytes > size_t(_limits.max_header_bytes))
        return _refuse(connection, ex, 431);
    // Bodies are taken only as sent: inflating one would grow it past any
    // limit checked on the wire.
    if (ex.req.has_header("Content-Encoding") && !same_text(trimmed(ex.req.get_header_value("Content-Encoding")), "identity"))
        return _refuse(connection, ex, 415);
    bool path_known = false;
    ex.route = _find_route(ex.req.path, ex.req.method, &path_known);
    if (!ex.route)
        return _refuse(connection, ex, 404);
    ex.max_body = ex.route->options.max_body > 0 ? ex.route->options.max_body : _limits.max_body_bytes;
    ex.max_read = ex.max_body;
    const long long declared =
        ex.req.has_header("Content-Length") ? decimal(trimmed(ex.req.get_header_value("Content-Length"))) : 0;
    if (declared > ex.max_body) {
        // A client that writes its whole body before it reads (many do)
        // never sees an answer given before the body: a body up to a few
        // times the limit is read past, held nowhere, and answered after.
        if (declared > DISCARD_FACTOR * ex.max_body)
            return _refuse(connection, ex, 413);
        ex.max_read = declared;
        ex.body_error = 413;
        ex.stage = Exchange::Stage::reading;
        return true;
    }
    if (ex.route->options.upload && ex.req.method == "POST" && ex.req.is_multipart_form_data()) {
        if (ex.route->options.admit && !ex.route->options.admit(ex.req, ex.res)) {
            // Refused before any of it is kept; the body is read past (as
            // for a body over the limit) so that every client sees why.
            if (declared > DISCARD_FACTOR * ex.max_body)
                return _refuse(connection, ex, ex.res.status);
            ex.body_error = ex.res.status;
            ex.stage = Exchange::Stage::reading;
            return true;
        }
        if (_uploads.fetch_add(1) >= _limits.max_uploads) {
            _uploads.fetch_sub(1);
            ex.res.set_header("Retry-After", std::to_string(std::max(1, _limits.retry_after_seconds)));
            return _refuse(connection, ex, 503);
        }
        ex.holds_upload = true;
        ex.form = std::make_unique<UploadForm>(_limits, _temp_folder);
        if (!ex.form->begin(connection))
            return _refuse(connection, ex, 400);
    }
    ex.stage = Exchange::Stage::reading;
    return true;
}

int HttpServer::_dispatch(MHD_Connection *connection, Exchange &ex)
{
    const MHD_ConnectionInfo *socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (auto *link = socket ? static_cast<Link *>(socket->socket_context) : nullptr)
        link->deadline = NO_DEADLINE; // whole: what is left is ours to do
    if (ex.form) {
        if (!ex.form->finish() && !ex.body_error)
            ex.body_error = ex.form->error_status();
        ex.req.files = ex.form->parts();
    }
    if (ex.body_error)
        return _refuse(connection, ex, ex.body_error);
    ex.stage = Exchange::Stage::working;
    MHD_suspend_connection(connection);
    WorkerPool &pool = _pool_for(ex);
    Exchange *job = &ex;
    const bool queued = pool.submit([this, job, connection] {
        _handle(*job);
        // The upload is read and judged: its slot is free now, not once the
        // client has taken the reply and the connection has moved on.
        if (job->holds_upload) {
            job->holds_upload = false;
            _uploads.fetch_sub(1);
        }
        job->ready = true;
        // The last touch: once resumed, the exchange may end at any time.
        MHD_resume_connection(connection);
    });
    if (!queued) {
        ex.res.status = 503;
        ex.res.set_header("Retry-After", std::to_string(std::max(1, _limits.retry_after_seconds)));
        _finish(ex);
        ex.ready = true;
        MHD_resume_connection(connection);
    }
    return true;
}

WorkerPool &HttpServer::_pool_for(const Exchange &ex) const
{
    if (ex.route->options.work == Work::hashing)
        return *_hashing_pool;
    if (ex.form)
        return *_upload_pool;
    if (ex.req.method == "GET" || ex.req.method == "HEAD")
        return *_quick_pool;
    return *_writing_pool;
}

void HttpServer::_handle(Exchange &ex)
{
    try {
        std::regex_match(ex.req.path, ex.req.matches, ex.route->pattern);
        ex.route->handler(ex.req, ex.res);
    } catch (...) {
        // Nothing of ours throws; this is the allocator or the standard
        // library giving up. The client still gets an answer.
        qCWarning(lc_http) << "a request handler failed";
        const int fd = ex.res.take_file();
        if (fd >= 0)
            ::close(fd);
        ex.res.body.clear();
        ex.res.status = 500;
    }
    _finish(ex);
}

int HttpServer::_refuse(MHD_Connection *connection, Exchange &ex, int status)
{
    ex.res.status = status;
    _finish(ex);
    return _answer(connection, ex);
}

void HttpServer::_finish(Exchange &ex)
{
    HttpResponse &res = ex.res;
    if (res.status >= 400 && res.body.empty() && res.file() < 0 && _error_handler)
        _error_handler(ex.req, res);
    _apply_range(ex);
    // A partial body, or one sent to a signed-in client, is nothing a shared
    // cache should keep.
    const std::string cache = res.get_header_value("Cache-Control");
    if (cache.find("public") != std::string::npos) {
        if (res.status == 206)
            res.set_header("Cache-Control", "no-store");
        else if (ex.req.has_header("Authorization") || ex.req.has_header("Cookie"))
            res.set_header("Cache-Control", "private" + cache.substr(cache.find("public") + 6));
    }
    static const std::pair<const char *, const char *> always[] = {
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'"},
    };
    for (const auto &[name, value] : always) {
        if (!res.has_header(name))
            res.set_header(name, value);
    }
}

void HttpServer::_apply_range(Exchange &ex)
{
    HttpResponse &res = ex.res;
    const long long length = res.content_length();
    if (ex.req.method != "GET" || res.status != 200 || length <= 0)
        return;
    res.set_header("Accept-Ranges", "bytes");
    if (!ex.req.has_header("Range"))
        return;
    const std::string value = trimmed(ex.req.get_header_value("Range"));
    // One range is served; a request for several gets the whole body (a
    // multi-part reply would be built in memory, many times the body's
    // size for a hostile list). A form we cannot read is ignored.
    if (value.size() < 7 || strncasecmp(value.c_str(), "bytes=", 6) != 0 || value.find(',') != std::string::npos)
        return;
    const std::string range = trimmed(value.substr(6));
    const size_t dash = range.find('-');
    if (dash == std::string::npos)
        return;
    const std::string first_text = trimmed(range.substr(0, dash));
    const std::string last_text = trimmed(range.substr(dash + 1));
    long long first = 0;
    long long last = length - 1;
    bool satisfiable = true;
    if (first_text.empty()) {
        const long long suffix = decimal(last_text);
        if (suffix < 0)
            return;
        satisfiable = suffix > 0;
        first = length - std::min(suffix, length);
    } else {
        first = decimal(first_text);
        if (first < 0)
            return;
        if (!last_text.empty()) {
            const long long l = decimal(last_text);
            if (l < 0 || l < first)
                return;
            last = std::min(l, length - 1);
        }
        satisfiable = first < length;
    }
    if (!satisfiable) {
        const int fd = res.take_file();
        if (fd >= 0)
            ::close(fd);
        res.body.clear();
        res.remove_header("Accept-Ranges");
        res.status = 416;
        if (_error_handler)
            _error_handler(ex.req, res);
        res.set_header("Content-Range", "bytes */" + std::to_string(length));
        return;
    }
    res.status = 206;
    res.set_header("Content-Range",
                   "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(length));
    if (res.file() >= 0) {
        ex.range_start = first;
        ex.range_length = last - first + 1;
    } else {
        res.body = res.body.substr(size_t(first), size_t(last - first + 1));
    }
}

int HttpServer::_answer(MHD_Connection *connection, Exchange &ex)
{
    HttpResponse &res = ex.res;
    MHD_Response *reply = nullptr;
    if (res.file() >= 0) {
        const long long length = ex.range_length >= 0 ? ex.range_length : res.file_size();
        const int fd = res.take_file();
        reply = MHD_create_response_from_fd_at_offset64(uint64_t(length), fd, uint64_t(ex.range_start));
        if (!reply)
            ::close(fd);
    } else {
        reply = MHD_create_response_from_buffer(res.body.size(), res.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    ex.stage = Exchange::Stage::answered;
    if (!reply)
        return false;
    for (const auto &[name, value] : res.headers())
        MHD_add_response_header(reply, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, unsigned(res.status), reply);
    MHD_destroy_response(reply);
    return queued == MHD_YES;
}

void HttpServer::_on_completed(void *cls, MHD_Connection *connection, void **context)
{
    auto *self = static_cast<HttpServer *>(cls);
    auto *ex = static_cast<Exchange *>(*context);
    if (!ex)
        return;
    if (ex->holds_upload)
        self->_uploads.fetch_sub(1);
    delete ex; // the form's files go with it
    *context = nullptr;
    // A kept-alive connection owes its next request's headers in time too.
    const MHD_ConnectionInfo *socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (auto *link = socket ? static_cast<Link *>(socket->socket_context) : nullptr)
        link->deadline = now_ms() + self->_limits.header_timeout_ms;
}
