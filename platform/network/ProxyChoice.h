#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QUrl>

#include <optional>

namespace platform {

// The variables that name proxies, in both letter cases.
inline constexpr const char* proxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                                 "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Whether no_proxy names the host of `address`, which then goes to no proxy
// whatever else names one.
bool excludedFromProxy(const QUrl& address);

// The proxy for `address`, as every other program of the desktop would take
// it: the system's settings, or http_proxy, https_proxy and no_proxy, then
// all_proxy. The first one this client can speak through counts. The system's
// settings may name an automatic configuration, which is fetched from the
// network without a time limit: this may take as long as that network wants,
// so it runs in a program of its own (see ProxyLookup.cpp and ProxyLookUps.h).
QNetworkProxy proxyFor(const QUrl& address);

// A proxy as one line of text ("direct", or an address with the proxy's
// scheme, credentials, host and port), and back; a text that names no proxy
// this client can speak through is nullopt.
QByteArray proxyText(const QNetworkProxy& proxy);
std::optional<QNetworkProxy> proxyFromText(const QByteArray& text);

} // namespace platform
