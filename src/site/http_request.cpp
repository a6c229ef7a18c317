/*
 * Answers a handler's questions about a request already held in memory, and decodes the URL text
 * that fills its path and parameters. Lookups change nothing and report a missing name as an empty
 * value, so a handler that must tell missing from empty asks the matching has_ method first. The
 * header lookups share one search, and parse_query() relies on decode_url() for both halves of a
 * pair.
 */
#include "http_request.h"

#include <strings.h>

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const std::pair<std::string, std::string> *find_header(const HttpRequest &req, const std::string &name)
{
    // The pointer returned points into req.headers, so it holds only while that list is unchanged.
    // Comparing sizes first keeps a name with an embedded NUL from matching on its beginning
    // alone.
    for (const auto &h : req.headers) {
        if (h.first.size() == name.size() && strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return &h;
    }
    return nullptr;
}

} // namespace

bool HttpRequest::has_header(const std::string &name) const
{
    return find_header(*this, name) != nullptr;
}

std::string HttpRequest::get_header_value(const std::string &name) const
{
    const auto *h = find_header(*this, name);
    return h ? h->second : std::string();
}

bool HttpRequest::has_param(const std::string &name) const
{
    return params.find(name) != params.end();
}

std::string HttpRequest::get_param_value(const std::string &name) const
{
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

bool HttpRequest::is_multipart_form_data() const
{
    const std::string type = get_header_value("Content-Type");
    static const std::string form = "multipart/form-data";
    // Only the beginning is compared, because the boundary parameter follows the media type.
    return type.size() >= form.size() && strncasecmp(type.c_str(), form.c_str(), form.size()) == 0;
}

bool HttpRequest::has_file(const std::string &name) const
{
    return files.find(name) != files.end();
}

const HttpRequest::FormPart &HttpRequest::get_file_value(const std::string &name) const
{
    // Static, so the reference returned for a missing part outlives the call.
    static const FormPart none;
    const auto it = files.find(name);
    return it == files.end() ? none : it->second;
}

std::string HttpRequest::decode_url(const std::string &text, bool plus_is_space)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "%4a" gives 4 * 16 + 10 = 74, the letter J. When the digits are bad only the "%" is
        // copied and the scan resumes right after it, so "%%41" becomes "%A".
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plus_is_space && c == '+' ? ' ' : c;
    }
    return out;
}

std::multimap<std::string, std::string> HttpRequest::parse_query(const std::string &query)
{
    std::multimap<std::string, std::string> out;
    size_t start = 0;
    // The last pair sets end to the size, so start passes it and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            // Splitting comes before decoding, so an escaped "&" or "=" stays inside its key or
            // value. Only the first "=" splits: "a=b=c" gives "b=c", and a bare "a" gives an empty
            // value.
            const size_t eq = pair.find('=');
            const std::string key = pair.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            out.emplace(decode_url(key, true), decode_url(value, true));
        }
        start = end + 1;
    }
    return out;
}
