// fennrow-proxy-lookup <address>: writes the proxy for the address as one
// line (see ProxyChoice.h) and ends.
//
// The system's proxy settings may name an automatic configuration, which is
// fetched from the network without any time limit, and the toolkit waits for
// that fetch even when the program quits. Asked in a program of its own, the
// question cannot hold up the application: the application ends it at the
// request's time-out.

#include "platform/network/ProxyChoice.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    const QUrl address = QUrl::fromEncoded(argv[1], QUrl::StrictMode);
    if (!address.isValid())
        return 2;
    const QByteArray line = platform::proxyText(platform::proxyFor(address)) + '\n';
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()) || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
