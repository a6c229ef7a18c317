/*
 * Holds a reply whose body is either a string or an open file, and owns the descriptor until
 * take_file() hands it over. A non-negative _fd marks the file form, so each setter clears the
 * other form before it stores its own. Headers go through set_header(), which keeps a name from
 * appearing twice.
 */
#include "http_response.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool same_name(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

HttpResponse::~HttpResponse()
{
    if (_fd >= 0)
        ::close(_fd);
}

void HttpResponse::set_header(const std::string &name, const std::string &value)
{
    for (auto &h : _headers) {
        if (same_name(h.first, name)) {
            h.second = value;
            return;
        }
    }
    _headers.emplace_back(name, value);
}

std::string HttpResponse::get_header_value(const std::string &name) const
{
    for (const auto &h : _headers) {
        if (same_name(h.first, name))
            return h.second;
    }
    return {};
}

bool HttpResponse::has_header(const std::string &name) const
{
    for (const auto &h : _headers) {
        if (same_name(h.first, name))
            return true;
    }
    return false;
}

void HttpResponse::remove_header(const std::string &name)
{
    std::erase_if(_headers, [&name](const auto &h) { return same_name(h.first, name); });
}

void HttpResponse::set_content(const std::string &content, const std::string &content_type)
{
    set_content(content.data(), content.size(), content_type);
}

void HttpResponse::set_content(const char *data, size_t size, const std::string &content_type)
{
    // An open file would otherwise still count as the body, and its descriptor would leak.
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
        _file_size = 0;
    }
    body.assign(data, size);
    set_header("Content-Type", content_type);
}

bool HttpResponse::set_file(const std::string &path, const std::string &content_type)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st = {};
    // Checks the opened descriptor, not the path, so the file judged is the one that will be sent.
    // Directories and empty files are turned down here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    // The old file is closed only once the new one has passed, so a failure leaves the reply as it
    // was.
    if (_fd >= 0)
        ::close(_fd);
    _fd = fd;
    _file_size = st.st_size;
    body.clear();
    set_header("Content-Type", content_type);
    return true;
}

int HttpResponse::take_file()
{
    const int fd = _fd;
    // From here the destructor no longer closes it; the caller must. _file_size stays, but
    // content_length() now counts the body string, so read the length first.
    _fd = -1;
    return fd;
}
