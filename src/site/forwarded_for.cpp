/*
 * Reduces addresses to one text form and uses it to decide which address a request came from. The
 * trusted set and the hops both pass through canonical(), so two spellings of one address meet as
 * equal strings. The set built by parse_trusted() is what client() looks hops up in. Nothing is
 * kept between calls.
 */
#include "forwarded_for.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

using namespace Qt::StringLiterals;

QString ForwardedFor::canonical(const QString &address)
{
    const QByteArray text = address.trimmed().toLatin1();
    in_addr v4 = {};
    in6_addr v6 = {};
    char out[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return QString::fromLatin1(inet_ntop(AF_INET, &v4, out, sizeof out));
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return {};
    // A mapped address holds its IPv4 address in the last 4 of its 16 bytes, hence the offset 12.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        return QString::fromLatin1(inet_ntop(AF_INET, &v4, out, sizeof out));
    }
    return QString::fromLatin1(inet_ntop(AF_INET6, &v6, out, sizeof out));
}

std::optional<QSet<QString>> ForwardedFor::parse_trusted(const QStringList &addresses)
{
    QSet<QString> out;
    for (const QString &list : addresses) {
        for (const QString &one : list.split(u',', Qt::SkipEmptyParts)) {
            const QString address = canonical(one);
            // One bad entry fails the whole list, while no entries at all give a valid empty set.
            if (address.isEmpty())
                return std::nullopt;
            out.insert(address);
        }
    }
    return out;
}

QString ForwardedFor::client(const std::string &peer, const std::string &forwarded_for, const QSet<QString> &trusted)
{
    const QString from = canonical(QString::fromStdString(peer));
    const QString direct = from.isEmpty() ? QString::fromStdString(peer) : from;
    if (trusted.isEmpty() || forwarded_for.empty() || !trusted.contains(from))
        return direct;
    // Headers of one name may have been joined with commas: one list.
    const QStringList hops = QString::fromLatin1(forwarded_for).split(u',');
    QString client = direct;
    // With P and Q trusted, peer P and the header "X, Y, Q" give Y: Q is trusted, so the walk goes
    // on, and Y is not, so X is never read.
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        const QString hop = canonical(hops[i]);
        if (hop.isEmpty())
            break; // a hop no proxy of ours wrote: trust ends here
        client = hop;
        if (!trusted.contains(hop))
            break;
    }
    return client;
}
