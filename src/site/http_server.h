#pragma once

#include "http_limits.h"
#include "http_request.h"
#include "http_response.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

struct MHD_Connection;
struct MHD_Daemon;
class WorkerPool;

/// The site's HTTP server: libmicrohttpd moves the bytes of every connection
/// on a few polling threads (so an idle or trickling client costs a socket
/// and a little memory, not a thread), and each request, once whole, is
/// handed to a bounded pool of worker threads while its connection waits
/// suspended. It enforces HttpLimits before a handler sees anything: header
/// count and size, body size, no request content coding, connections in
/// all and per address, the time to send the headers and the body, uploads
/// at once. It serves one byte range of a reply and sets the security
/// headers every reply carries.
class HttpServer
{
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;

    /// Which pool runs a route's requests. Within `quick`, the method and
    /// the body decide: reads (GET, HEAD) run apart from the requests that
    /// wait for a commit (the rest), and uploads apart from both, so
    /// neither a slow disk nor a package check can keep the threads busy
    /// that listings need.
    enum class Work {
        quick,  ///< reads and short writes
        hashing ///< waits for a password hash: its own pool, so it never queues ahead of the rest
    };

    struct RouteOptions
    {
        long long max_body = 0; ///< 0: HttpLimits::max_body_bytes
        /// A multipart form here is streamed to files and counts as an
        /// upload (at most HttpLimits::max_uploads at once).
        bool upload = false;
        Work work = Work::quick;
        /// Asked about an upload once its headers are in, before a byte of
        /// its body is taken or an upload slot given: false (with the
        /// refusal made in the response) turns it away. It runs on a
        /// polling thread, so it must be quick (a session lookup).
        std::function<bool(const HttpRequest &, HttpResponse &)> admit;
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    void set_limits(const HttpLimits &limits) { _limits = limits; }
    const HttpLimits &limits() const { return _limits; }
    /// Where streamed form files go.
    void set_temp_folder(const std::string &folder) { _temp_folder = folder; }
    /// PEM texts: serve HTTPS.
    void set_tls(const std::string &cert_pem, const std::string &key_pem);
    /// `pattern` must match the whole decoded path; its groups reach the
    /// handler in `req.matches`. A HEAD request is served by a GET route.
    void route(const std::vector<std::string> &methods, const std::string &pattern, Handler handler,
               RouteOptions options);
    void route(const std::vector<std::string> &methods, const std::string &pattern, Handler handler);
    /// Makes the body of a refusal that has none: one the layer makes by
    /// itself (no route 404, 413, 415, 416, 431, 503) or a handler's.
    void set_error_handler(Handler handler) { _error_handler = std::move(handler); }

    /// Binds, listens and begins to serve; false with `error` when the
    /// address cannot be had or TLS cannot start. Port 0 picks a free one.
    bool listen(const std::string &host, int port, std::string *error);
    int port() const { return _port; }
    /// Blocks until stop().
    void wait();
    /// Ends serving: handlers already running finish and are answered.
    /// Safe from any thread but a handler's, and safe to repeat.
    void stop();

    struct Link;
    struct Exchange;

private:
    struct Route
    {
        std::vector<std::string> methods;
        std::regex pattern;
        Handler handler;
        RouteOptions options;
    };

    static void *_on_uri(void *cls, const char *uri, MHD_Connection *connection);
    static int _on_request(void *cls, MHD_Connection *connection, const char *method, const char *upload_data,
                           size_t *upload_data_size, void **context);
    static void _on_completed(void *cls, MHD_Connection *connection, void **context);
    static void _on_connection(void *cls, MHD_Connection *connection, void **socket_context, bool started);

    int _begin(MHD_Connection *connection, Exchange &ex, const char *method);
    int _dispatch(MHD_Connection *connection, Exchange &ex);
    int _refuse(MHD_Connection *connection, Exchange &ex, int status);
    int _answer(MHD_Connection *connection, Exchange &ex);
    WorkerPool &_pool_for(const Exchange &ex) const;
    void _handle(Exchange &ex);
    void _finish(Exchange &ex);
    void _apply_range(Exchange &ex);
    void _watch();
    const Route *_find_route(const std::string &path, const std::string &method, bool *path_known) const;

    HttpLimits _limits;
    std::string _temp_folder;
    std::string _tls_cert;
    std::string _tls_key;
    std::vector<Route> _routes;
    Handler _error_handler;
    MHD_Daemon *_daemon = nullptr;
    int _listen_fd = -1;
    int _port = 0;
    std::unique_ptr<WorkerPool> _quick_pool;   ///< reads
    std::unique_ptr<WorkerPool> _writing_pool; ///< requests that wait for a commit
    std::unique_ptr<WorkerPool> _upload_pool;  ///< upload checks
    std::unique_ptr<WorkerPool> _hashing_pool;
    std::atomic<int> _uploads = 0;

    std::mutex _links_mutex;
    std::vector<Link *> _links;
    std::thread _watchdog;

    std::mutex _state_mutex;
    std::condition_variable _state_changed;
    bool _stopped = false; ///< stop() has begun
    bool _done = false;    ///< stop() has ended
};
