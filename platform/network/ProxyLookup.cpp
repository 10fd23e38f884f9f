// fennrow-proxy-lookup: answers questions for the proxy of addresses, one a
// line on standard input, each answered with one line (see ProxyChoice.h),
// until its input ends. A question is the address, then the proxy variables
// to ask with, as tab-separated NAME=value fields, the values
// percent-encoded; the others are unset.
//
// The system's proxy settings may name an automatic configuration, which is
// fetched from the network without any time limit, and the toolkit waits for
// that fetch even when the program quits. Asked in a program of its own, the
// question cannot hold up the application: the application ends the program
// when the request's time-out comes first.

#include "platform/network/ProxyChoice.h"

#include <cstdio>
#include <cstring>

int main()
{
    QByteArray line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        line += buffer;
        if (!line.endsWith('\n'))
            continue;
        line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        line.clear();
        for (const char* name : platform::proxyVariables)
            qunsetenv(name);
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const qsizetype equals = fields[i].indexOf('=');
            if (equals > 0)
                qputenv(fields[i].left(equals).constData(), QByteArray::fromPercentEncoding(fields[i].mid(equals + 1)));
        }
        const QUrl address = QUrl::fromEncoded(fields.first(), QUrl::StrictMode);
        const QByteArray answer =
            (address.isValid() ? platform::proxyText(platform::proxyFor(address)) : QByteArray("none")) + '\n';
        if (std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout) != size_t(answer.size())
            || std::fflush(stdout) != 0)
            return 1;
    }
    return 0;
}
