#pragma once

#include <QtGlobal>

// A bound on how long work may hold up the main thread. A sanitizer build
// runs some times slower, so it gets four times as long.
constexpr qint64 boundMs(qint64 plainMs)
{
#if defined(__SANITIZE_ADDRESS__)
    return plainMs * 4;
#else
    return plainMs;
#endif
}
