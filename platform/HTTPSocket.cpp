/*
 * Connects HTTPSocket to an HttpEngine through HTTPSocketEngine, a QObject holding the socket
 * pointer. It makes the engine at the first Get, either from the factory given to
 * useLinkedHttpEngine or from the entry point of the network module in the bundle's PlugIns
 * folder. Engine outcomes come through Listener callbacks and reach the socket's virtual events
 * through dispatch, but only while the socket is alive. Destroying the socket orphans its engine
 * side, which clears the back pointer and deletes itself through the event loop.
 */
#include "platform/HTTPSocket.h"

#include "platform/Bundle.h"
#include "platform/HttpEngine.h"
#include "platform/Runtime.h"

#include <QTimer>

#include <dlfcn.h>

#include <cstdio>

namespace platform {

namespace {

// When set, the network module is never loaded.
HttpEngineFactory* linkedFactory = nullptr;
QString linkedProxyLookup;

FolderItem plugInsFolder()
{
    return Bundle::ContentsFolder().Child(QStringLiteral("PlugIns"));
}

// The engine maker of the bundle's network module, loaded once; null (with
// a line on standard error) when the module cannot be loaded.
HttpEngineFactory* moduleFactory()
{
    // A function-local static: the load is tried once, a failure is remembered rather than
    // retried, and the handle stays open so the factory stays valid.
    static HttpEngineFactory* const factory = []() -> HttpEngineFactory* {
        const FolderItem module = plugInsFolder().Child(QStringLiteral(FENNROW_NETWORK_MODULE_NAME));
        // RTLD_NOW resolves every symbol now, so a module with unresolved symbols fails here
        // rather than mid-request.
        void* handle = dlopen(module.NativeBytes().constData(), RTLD_NOW | RTLD_LOCAL);
        auto* make = handle ? reinterpret_cast<HttpEngineFactory*>(dlsym(handle, FENNROW_NETWORK_MODULE_ENTRY)) : nullptr;
        if (!make)
            std::fprintf(stderr, "Cannot load the network module: %s\n", dlerror());
        return make;
    }();
    return factory;
}

} // namespace

void useLinkedHttpEngine(HttpEngineFactory* factory, const QString& proxyLookup)
{
    linkedFactory = factory;
    linkedProxyLookup = proxyLookup;
}

// The socket's side: makes the engine at the first request and turns its
// outcomes into the socket's events.
class HTTPSocketEngine : public QObject {
public:
    explicit HTTPSocketEngine(HTTPSocket* owner) : owner_(owner) {}

    void start(const QString& url, int timeoutMs)
    {
        if (HttpEngine* engine = make())
            engine->start(url, timeoutMs);
        else
            QTimer::singleShot(0, this, [this] { raise(HTTPSocket::UnknownError); });
    }

    void close()
    {
        if (engine_)
            engine_->close();
    }

    bool busy() const { return engine_ && engine_->busy(); }

    void orphan()
    {
        owner_ = nullptr;
        if (engine_)
            engine_->orphan();
        // Deletion waits for the event loop, so an orphan() reached from within a listener
        // callback does not free this object under that callback.
        deleteLater();
    }

private:
    HttpEngine* make()
    {
        if (engine_)
            return engine_;
        HttpEngineFactory* factory = linkedFactory ? linkedFactory : moduleFactory();
        if (!factory)
            return nullptr;
        HttpEngine::Listener listener;
        listener.page = [this](const QString& url, qint64 httpStatus, const HTTPHeaders& headers,
                               const QByteArray& content) {
            // owner_ is read when the outcome arrives; after orphan() it is null and the outcome
            // is dropped.
            if (HTTPSocket* const owner = owner_)
                dispatch([&] { owner->Event_PageReceived(url, httpStatus, headers, content); });
        };
        listener.error = [this](qint64 code) { raise(code); };
        // A linked engine uses the program it was given; the module uses the look-up helper in
        // PlugIns.
        const QString proxyLookup = linkedFactory
                                        ? linkedProxyLookup
                                        : Bundle::ReachablePath(plugInsFolder()) + QStringLiteral("/" FENNROW_PROXY_LOOKUP_NAME);
        engine_ = factory(std::move(listener), proxyLookup);
        return engine_;
    }

    void raise(qint64 code)
    {
        if (HTTPSocket* const owner = owner_)
            dispatch([owner, code] { owner->Event_Error(code); });
    }

    HTTPSocket* owner_;
    HttpEngine* engine_ = nullptr; // deletes itself once orphaned
};

// Only the engine side is made here; the network engine waits for the first Get.
HTTPSocket::HTTPSocket() : engine_(new HTTPSocketEngine(this))
{
}

HTTPSocket::~HTTPSocket()
{
    // Not deleted here: the engine side may still be inside an engine callback.
    engine_->orphan();
}

void HTTPSocket::Get(const QString& url)
{
    engine_->start(url, timeoutMs_);
}

void HTTPSocket::Close()
{
    engine_->close();
}

bool HTTPSocket::IsConnected() const
{
    return engine_->busy();
}

void HTTPSocket::Event_PageReceived(const QString&, qint64, const HTTPHeaders&, const QByteArray&)
{
}

void HTTPSocket::Event_Error(qint64)
{
}

} // namespace platform
