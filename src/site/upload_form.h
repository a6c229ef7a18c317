#pragma once

#include "http_limits.h"
#include "http_request.h"

#include <map>
#include <string>

struct MHD_Connection;
struct MHD_PostProcessor;

/// Reads a multipart form as it arrives, a chunk at a time: every part sent
/// with a file name goes to a private file in the site's temporary folder,
/// every other part is a short field kept in memory. What a form can make
/// us hold so stays bounded whatever its size: the parser's buffer, the
/// fields (each within `max_form_field_bytes`, at most `max_form_parts`).
/// The files are removed when the form object ends.
class UploadForm
{
public:
    UploadForm(const HttpLimits &limits, std::string temp_folder);
    ~UploadForm();
    UploadForm(const UploadForm &) = delete;
    UploadForm &operator=(const UploadForm &) = delete;

    /// Takes the form's boundary from the connection's headers; false when
    /// the request is no form the parser can read.
    bool begin(MHD_Connection *connection);
    /// False once the form is refused (see error_status()).
    bool feed(const char *data, size_t size);
    /// The end of the body: false when the form was cut short or refused.
    bool finish();
    /// 400 for a broken form, 413 for a field or form past a limit, 500
    /// when the temporary folder cannot be written.
    int error_status() const { return _error; }

    /// The parts read, by name. The files stay until this object ends.
    const std::map<std::string, HttpRequest::FormPart> &parts() const { return _parts; }

private:
    static int _on_data(void *cls, int kind, const char *key, const char *filename, const char *content_type,
                        const char *transfer_encoding, const char *data, unsigned long long off, size_t size);
    bool _take(const char *key, const char *filename, const char *content_type, const char *data,
               unsigned long long off, size_t size);
    bool _fail(int status);
    void _close_file();

    HttpLimits _limits;
    std::string _temp_folder;
    MHD_PostProcessor *_parser = nullptr;
    std::map<std::string, HttpRequest::FormPart> _parts;
    HttpRequest::FormPart *_current = nullptr; ///< null while a repeated name is skipped
    std::string _current_key;
    bool _in_part = false;
    long long _current_bytes = 0;
    int _part_count = 0;
    int _fd = -1;
    int _error = 0;
};
