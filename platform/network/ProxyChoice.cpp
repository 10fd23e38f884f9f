#include "platform/network/ProxyChoice.h"

#include <QNetworkProxyFactory>

namespace platform {

namespace {

QByteArray environment(const char* lower, const char* upper)
{
    const QByteArray value = qgetenv(lower).trimmed();
    return value.isEmpty() ? qgetenv(upper).trimmed() : value;
}

// all_proxy, for an address the system's settings send directly: the
// system's choice leaves that variable out, where other programs take it
// for every scheme without a variable of its own.
QNetworkProxy proxyForAll(const QUrl& address)
{
    const QByteArray value = environment("all_proxy", "ALL_PROXY");
    if (value.isEmpty() || excludedFromProxy(address))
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

// Whether no_proxy names the host of `address`: "*", the host itself, or a
// domain it lies in (written with or without a leading "." or "*.").
bool excludedFromProxy(const QUrl& address)
{
    const QString host = address.host().toLower();
    const QByteArray list = environment("no_proxy", "NO_PROXY");
    for (const QByteArray& item : list.simplified().replace(' ', ',').split(',')) {
        QString entry = QString::fromLatin1(item).toLower();
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1String("*.")))
            entry.remove(0, 2);
        else if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
            entry = entry.mid(1, entry.size() - 2);
        if (!entry.isEmpty() && (host == entry || host.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

QNetworkProxy proxyFor(const QUrl& address)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy)
            return proxy;
        if (proxy.type() == QNetworkProxy::NoProxy)
            break;
    }
    return proxyForAll(address);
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
