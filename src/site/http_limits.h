#pragma once

#include <QtGlobal>

/// What one client may make the HTTP layer hold, and for how long. Every
/// bound has a safe default; the program takes the ones worth tuning from
/// its command line, and tests shorten the times.
struct HttpLimits
{
    int max_connections = 2048;            ///< open connections in all
    int max_connections_per_address = 64;  ///< open connections from one client address
    int max_header_count = 100;            ///< header lines of one request
    int max_header_bytes = 16 * 1024;      ///< request line and header lines together
    qint64 max_body_bytes = 1024 * 1024;   ///< a request body, where a route sets no limit of its own
    int max_form_parts = 16;               ///< parts of an upload form
    int max_form_field_bytes = 64 * 1024;  ///< a form field that is not a file, held in memory
    int max_uploads = 8;                   ///< uploads read at once; more get 503
    int retry_after_seconds = 10;          ///< what a 503 tells the client to wait
    int header_timeout_ms = 10'000;        ///< from the connection (or the last reply) to the end of the headers
    int body_timeout_ms = 120'000;         ///< from the end of the headers to the end of the body
    int idle_timeout_seconds = 15;         ///< no byte moves either way: the connection ends
    int workers = 0;                       ///< request handler threads; 0: from the core count
    int polling_threads = 4;               ///< threads that move bytes for all connections
};
