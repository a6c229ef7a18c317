#pragma once

#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

/// One request as a route handler sees it, taken whole from the connection
/// before the handler runs (so a handler on a worker thread never reaches
/// into the connection). The member names follow the ones the handlers were
/// first written against.
struct HttpRequest
{
    /// A part of a multipart form. A part sent with a file name is streamed
    /// to `path` (a private file in the site's temporary folder, removed
    /// when the request ends) and `content` stays empty; any other part is a
    /// short field held in `content`.
    struct FormPart
    {
        std::string content;
        std::string filename;
        std::string content_type;
        std::string path;
        long long size = 0; ///< bytes received, in memory or on disk
    };

    std::string method;
    std::string path;        ///< percent-decoded, without the query
    std::string remote_addr; ///< the client's address, as text
    std::string body;        ///< empty for a form streamed to disk
    std::vector<std::pair<std::string, std::string>> headers;
    std::multimap<std::string, std::string> params; ///< the query, decoded
    std::map<std::string, FormPart> files;          ///< the form's parts by name (the first of a name)
    std::smatch matches;                            ///< the route pattern's groups in `path`

    /// Header names compare without case; the first of a name counts.
    bool has_header(const std::string &name) const;
    std::string get_header_value(const std::string &name) const;
    bool has_param(const std::string &name) const;
    std::string get_param_value(const std::string &name) const;
    bool is_multipart_form_data() const;
    bool has_file(const std::string &name) const;
    /// An empty part when there is none.
    const FormPart &get_file_value(const std::string &name) const;

    /// `%XX` decoded; with `plus_is_space` a `+` becomes a space, as in a
    /// query. A broken escape is kept as it came.
    static std::string decode_url(const std::string &text, bool plus_is_space);
    /// Splits `a=1&b=2` into decoded pairs.
    static std::multimap<std::string, std::string> parse_query(const std::string &query);
};
