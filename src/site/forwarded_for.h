#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

/// Who a request came from when it may have passed through a reverse
/// proxy. X-Forwarded-For is anyone's to write, so it is believed only as
/// far as proxies the site was told to trust wrote it: read from the right
/// (each proxy appends the address it was reached from), the first address
/// not itself a trusted proxy is the client. From any other peer the
/// header is ignored, and the peer is the client.
class ForwardedFor
{
public:
    /// The trusted proxies, as given (--trusted-proxy); none when one of
    /// them is not an IP address.
    static std::optional<QSet<QString>> parse_trusted(const QStringList &addresses);
    /// The address in its one canonical text form (so "::ffff:127.0.0.1"
    /// and "127.0.0.1" are one address); empty when it is not an address.
    static QString canonical(const QString &address);
    /// The client's address for a request from `peer` with the header's
    /// `forwarded_for` (empty when it had none).
    static QString client(const std::string &peer, const std::string &forwarded_for, const QSet<QString> &trusted);
};
