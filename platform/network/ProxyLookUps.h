#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QProcess;

namespace platform {

// Asks the look-up program (ProxyLookup.cpp) for the proxies of addresses,
// one question at a time, all requests of the application through one run of
// it: it is started once, not for each request. The questions carry the
// proxy variables as they are when asked.
//
// A question withdrawn while the program works on it may have it wait on the
// network for good: the program is ended then and started again for the next.
class ProxyLookUps : public QObject {
public:
    using Answer = std::function<void(const std::optional<QNetworkProxy>& proxy)>;

    // The application's; made at the first use, it goes with the application.
    static ProxyLookUps* of(const QString& program);

    // Asks for the proxy of `address`; `answer` hears it from the event loop,
    // never from inside ask(), or nullopt when the program cannot tell.
    // Returns the question's number for withdraw().
    quint64 ask(const QUrl& address, Answer answer);
    // Withdraws a question that has not been answered; `answer` then never
    // hears of it.
    void withdraw(quint64 question);

    ~ProxyLookUps() override;

private:
    explicit ProxyLookUps(const QString& program);

    struct Question {
        quint64 number;
        QByteArray line;
        Answer answer;
    };

    void next();
    void received();
    void ended();
    void stop();

    QString program_;
    QProcess* process_ = nullptr;
    QList<Question> questions_; // the first is with the program once sent_
    bool sent_ = false;
    QByteArray output_;
    quint64 count_ = 0;
};

} // namespace platform
