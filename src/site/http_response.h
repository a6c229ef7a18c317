#pragma once

#include <string>
#include <utility>
#include <vector>

/// One reply as a route handler makes it: a status, headers and a body that
/// is either held in memory or read from an open file as it is sent (so a
/// package or a cover is never held whole). The member names follow the
/// ones the handlers were first written against.
class HttpResponse
{
public:
    HttpResponse() = default;
    ~HttpResponse();
    HttpResponse(const HttpResponse &) = delete;
    HttpResponse &operator=(const HttpResponse &) = delete;

    int status = 200;
    std::string body;

    /// Replaces a header of the same name (names compare without case).
    void set_header(const std::string &name, const std::string &value);
    std::string get_header_value(const std::string &name) const;
    bool has_header(const std::string &name) const;
    void remove_header(const std::string &name);
    const std::vector<std::pair<std::string, std::string>> &headers() const { return _headers; }

    void set_content(const std::string &content, const std::string &content_type);
    void set_content(const char *data, size_t size, const std::string &content_type);
    /// The body is the file at `path`, opened now; false (and no change) when
    /// it cannot be opened or is empty.
    bool set_file(const std::string &path, const std::string &content_type);

    /// The open file of a file body, -1 for a body in memory.
    int file() const { return _fd; }
    long long file_size() const { return _file_size; }
    /// Gives up the open file to whoever sends it.
    int take_file();
    /// The length of the whole body, whichever form it has.
    long long content_length() const { return _fd >= 0 ? _file_size : (long long)(body.size()); }

private:
    std::vector<std::pair<std::string, std::string>> _headers;
    int _fd = -1;
    long long _file_size = 0;
};
