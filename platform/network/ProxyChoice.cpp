#include "platform/network/ProxyChoice.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>

namespace platform {

namespace {

int portOf(const QUrl& address)
{
    return address.port(address.scheme() == QLatin1String("https") ? 443 : 80);
}

QByteArray environment(const char* lower, const char* upper)
{
    const QByteArray value = qgetenv(lower).trimmed();
    return value.isEmpty() ? qgetenv(upper).trimmed() : value;
}

// all_proxy, for an address the system's settings send directly: the
// system's choice leaves that variable out, where other programs take it
// for every scheme without a variable of its own.
QNetworkProxy proxyForAll()
{
    const QByteArray value = environment("all_proxy", "ALL_PROXY");
    if (value.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QUrl proxy = QUrl::fromEncoded(value.contains("://") ? value : "http://" + value);
    const QString scheme = proxy.scheme().toLower();
    QNetworkProxy::ProxyType type = QNetworkProxy::NoProxy;
    int port = 0;
    if (scheme == QLatin1String("http")) {
        type = QNetworkProxy::HttpProxy;
        port = 8080;
    } else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h") || scheme == QLatin1String("socks")) {
        type = QNetworkProxy::Socks5Proxy;
        port = 1080;
    }
    if (type == QNetworkProxy::NoProxy || proxy.host().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(type, proxy.host(), quint16(proxy.port(port)), proxy.userName(QUrl::FullyDecoded),
                         proxy.password(QUrl::FullyDecoded));
}

} // namespace

namespace {

// One entry of no_proxy, as curl and most other programs read it.
bool entryNames(QString entry, const QString& host, const QHostAddress& hostAddress, int port)
{
    if (entry == QLatin1String("*"))
        return true;
    // A port, if the entry has one, is the address's too.
    qsizetype portSeparator = -1;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        if (close < 0 || (close + 1 < entry.size() && entry.at(close + 1) != QLatin1Char(':')))
            return false;
        if (close + 1 < entry.size())
            portSeparator = close + 1;
    } else if (entry.count(QLatin1Char(':')) == 1) {
        portSeparator = entry.indexOf(QLatin1Char(':'));
    }
    if (portSeparator >= 0) {
        bool number = false;
        if (entry.mid(portSeparator + 1).toInt(&number) != port || !number)
            return false;
        entry.truncate(portSeparator);
    }
    if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
        entry = entry.mid(1, entry.size() - 2);
    // An address, or a network of them.
    if (entry.contains(QLatin1Char('/'))) {
        const auto [network, length] = QHostAddress::parseSubnet(entry);
        return !network.isNull() && !hostAddress.isNull() && hostAddress.isInSubnet(network, length);
    }
    if (const QHostAddress address(entry); !address.isNull())
        return address.isEqual(hostAddress, QHostAddress::StrictConversion);
    // A name: the host itself, or a domain it lies in, with or without a
    // leading "." or "*.".
    if (entry.startsWith(QLatin1String("*.")))
        entry.remove(0, 2);
    else if (entry.startsWith(QLatin1Char('.')))
        entry.remove(0, 1);
    if (entry.endsWith(QLatin1Char('.')))
        entry.chop(1);
    return !entry.isEmpty() && (host == entry || host.endsWith(QLatin1Char('.') + entry));
}

} // namespace

// Whether no_proxy (or NO_PROXY) names the host of `address`: entries apart
// by commas or spaces, in any letter case; "*" names every host, a name
// also the names under it, an address or network (CIDR) the addresses in
// it; "host:port" names the host at that port only.
bool excludedFromProxy(const QUrl& address)
{
    const QByteArray list = environment("no_proxy", "NO_PROXY");
    if (list.isEmpty())
        return false;
    QString host = address.host().toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    const QHostAddress hostAddress(host);
    const int port = portOf(address);
    for (const QByteArray& item : list.simplified().replace(' ', ',').split(',')) {
        const QString entry = QString::fromLatin1(item).toLower();
        if (!entry.isEmpty() && entryNames(entry, host, hostAddress, port))
            return true;
    }
    return false;
}

QNetworkProxy proxyFor(const QUrl& address)
{
    // The system reads no_proxy its own way (letter case counts, ".name"
    // leaves out the name itself), or not at all: it is not asked about a
    // host that no_proxy names, so that no_proxy means the same with every
    // proxy variable.
    if (excludedFromProxy(address))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy)
            return proxy;
        if (proxy.type() == QNetworkProxy::NoProxy)
            break;
    }
    return proxyForAll();
}

QByteArray proxyText(const QNetworkProxy& proxy)
{
    if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
        return "direct";
    QUrl url;
    url.setScheme(proxy.type() == QNetworkProxy::HttpProxy ? QStringLiteral("http") : QStringLiteral("socks5"));
    url.setHost(proxy.hostName());
    url.setPort(proxy.port());
    url.setUserName(proxy.user(), QUrl::DecodedMode);
    url.setPassword(proxy.password(), QUrl::DecodedMode);
    return url.toEncoded();
}

std::optional<QNetworkProxy> proxyFromText(const QByteArray& text)
{
    if (text == "direct")
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    QNetworkProxy::ProxyType type;
    if (url.scheme() == QLatin1String("http"))
        type = QNetworkProxy::HttpProxy;
    else if (url.scheme() == QLatin1String("socks5"))
        type = QNetworkProxy::Socks5Proxy;
    else
        return std::nullopt;
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0)
        return std::nullopt;
    return QNetworkProxy(type, url.host(), quint16(url.port()), url.userName(QUrl::FullyDecoded),
                         url.password(QUrl::FullyDecoded));
}

} // namespace platform
