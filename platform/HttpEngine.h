#pragma once

#include "platform/HTTPSocket.h"

#include <QObject>

#include <functional>

namespace platform {

// The network side of an HTTPSocket. It lives in a module of its own, loaded
// with the network library at the first request, so that a start-up that
// sends none loads neither. It outlives its socket until the event loop can
// delete it, since the socket may go inside one of the engine's own events.
class HttpEngine : public QObject {
public:
    // Where the outcomes go; called from the event loop, never from inside
    // start() or close().
    struct Listener {
        std::function<void(const QString& url, qint64 httpStatus, const HTTPHeaders& headers,
                           const QByteArray& content)>
            page;
        std::function<void(qint64 code)> error;
    };

    // Starts a GET, replacing one under way (which then ends with Closed).
    virtual void start(const QString& url, int timeoutMs) = 0;
    // Ends the request under way (with Closed) and drops kept connections,
    // without waiting for anything.
    virtual void close() = 0;
    virtual bool busy() const = 0;
    // The socket is going: ends the request without a word and deletes the
    // engine once the event loop is back.
    virtual void orphan() = 0;
};

// `proxyLookup`: the program that names the proxy for an address (see
// network/ProxyLookup.cpp).
using HttpEngineFactory = HttpEngine*(HttpEngine::Listener listener, const QString& proxyLookup);

// Makes engines with `factory` instead of loading the module, with the proxy
// look-up program `proxyLookup`: for programs that link the engine in (the
// tests).
void useLinkedHttpEngine(HttpEngineFactory* factory, const QString& proxyLookup);

} // namespace platform

// The module's one entry point.
extern "C" platform::HttpEngine* fennrow_make_http_engine(platform::HttpEngine::Listener listener,
                                                          const QString& proxyLookup);

#define FENNROW_NETWORK_MODULE_NAME "fennrow-network.so"
#define FENNROW_NETWORK_MODULE_ENTRY "fennrow_make_http_engine"
#define FENNROW_PROXY_LOOKUP_NAME "fennrow-proxy-lookup"
