#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

// Sets proxy variables for as long as it lives, with every other one of them
// unset meanwhile; all come back as they were.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QList<std::pair<const char*, QByteArray>>& values)
    {
        for (const char* name : Names) {
            saved_.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            qunsetenv(name);
        }
        for (const auto& [name, value] : values)
            qputenv(name, value);
    }
    ~ProxyEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    static constexpr const char* Names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                            "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    QList<std::pair<const char*, std::optional<QByteArray>>> saved_;
};
