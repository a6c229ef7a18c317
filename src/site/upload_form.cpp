/*
 * Streams a form body through libmicrohttpd's post processor and sorts what comes out into memory
 * or temporary files. The order is begin(), then feed() for each chunk, then finish(); while it
 * works through a chunk, the parser calls _on_data(), which hands each piece to _take(). The first
 * failure sets _error, which stops later pieces and makes feed() and finish() return false.
 */
#include "upload_form.h"

#include <microhttpd.h>

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

/// The parser's own buffer; it holds no more than this of a part at once.
constexpr size_t PARSER_BUFFER = 64 * 1024;

bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // write() may take only part of the data, so the loop goes on from where it stopped. An
        // interrupted call is tried again; a return of 0 counts as failure, or the loop could
        // spin.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

UploadForm::UploadForm(const HttpLimits &limits, std::string temp_folder)
    : _limits(limits), _temp_folder(std::move(temp_folder))
{
}

UploadForm::~UploadForm()
{
    if (_parser)
        MHD_destroy_post_processor(_parser);
    _close_file();
    for (const auto &[name, part] : _parts) {
        if (!part.path.empty())
            ::unlink(part.path.c_str());
    }
}

bool UploadForm::begin(MHD_Connection *connection)
{
    _parser = MHD_create_post_processor(
        connection, PARSER_BUFFER,
        [](void *cls, MHD_ValueKind kind, const char *key, const char *filename, const char *content_type,
           const char *transfer_encoding, const char *data, uint64_t off, size_t size) {
            return _on_data(cls, int(kind), key, filename, content_type, transfer_encoding, data, off, size)
                       ? MHD_YES
                       : MHD_NO;
        },
        this);
    if (!_parser)
        return _fail(400);
    return true;
}

bool UploadForm::feed(const char *data, size_t size)
{
    if (_error)
        return false;
    // A refusal in _take() comes back here through the parser. As _fail() keeps the first status,
    // a 413 set there is not turned into 400.
    if (MHD_post_process(_parser, data, size) != MHD_YES)
        return _fail(400);
    return _error == 0;
}

bool UploadForm::finish()
{
    if (_parser) {
        const bool complete = MHD_destroy_post_processor(_parser) == MHD_YES;
        _parser = nullptr;
        if (!complete && !_error)
            _fail(400);
    }
    _close_file();
    return _error == 0;
}

int UploadForm::_on_data(void *cls, int, const char *key, const char *filename, const char *content_type,
                         const char *, const char *data, unsigned long long off, size_t size)
{
    return static_cast<UploadForm *>(cls)->_take(key, filename, content_type, data, off, size);
}

bool UploadForm::_take(const char *key, const char *filename, const char *content_type, const char *data,
                       unsigned long long off, size_t size)
{
    if (_error)
        return false;
    const std::string name = key ? key : "";
    // The parser may call once with nothing for a part before its data
    // comes, also at offset 0: that is still the same part.
    const bool new_part = off == 0 && (!_in_part || name != _current_key || _current_bytes > 0);
    // Say part "a" comes as offset 0, size 0 and then offset 0, size 500: the second call finds
    // _current_bytes at 0 and stays in the part. Another "a" at offset 0 then finds 500 and starts
    // a new one.
    if (new_part) {
        _close_file();
        _in_part = true;
        _current_key = name;
        _current_bytes = 0;
        if (++_part_count > _limits.max_form_parts)
            return _fail(413);
        // The first part of a name counts; a repeat is read past.
        _current = nullptr;
        if (_parts.find(name) == _parts.end()) {
            // Map nodes do not move, so _current stays valid as later parts are added.
            HttpRequest::FormPart &part = _parts[name];
            part.filename = filename ? filename : "";
            part.content_type = content_type ? content_type : "";
            _current = &part;
            if (filename) {
                std::string path = _temp_folder + "/upload-XXXXXX";
                // mkostemp() writes the real name over the X's in path. part.path is set only on
                // success, so the destructor unlinks only files made here.
                _fd = ::mkostemp(path.data(), O_CLOEXEC);
                if (_fd < 0)
                    return _fail(500);
                part.path = path;
            }
        }
    }
    // Counted for skipped repeats too, as the new-part test above depends on it.
    _current_bytes += (long long)size;
    if (!_current || size == 0)
        return true;
    // An empty path marks a field kept in memory.
    if (_current->path.empty()) {
        if (_current->content.size() + size > size_t(_limits.max_form_field_bytes))
            return _fail(413);
        _current->content.append(data, size);
    } else if (!write_all(_fd, data, size)) {
        return _fail(500);
    }
    _current->size += (long long)size;
    return true;
}

bool UploadForm::_fail(int status)
{
    if (!_error)
        _error = status;
    _close_file();
    return false;
}

void UploadForm::_close_file()
{
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}
