#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO made at `path` for as long as the object lives. Should anything
// block on it for longer than `patience`, the FIFO is opened from the other
// side again and again until the object goes, so that a read or write that
// hangs on it goes on and the test fails instead of hanging.
class FifoAtPath {
public:
    explicit FifoAtPath(QByteArray path, std::chrono::milliseconds patience = std::chrono::milliseconds(3000))
        : path_(std::move(path))
    {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        watchdog_ = std::thread([this, patience] {
            std::unique_lock lock(mutex_);
            if (done_changed_.wait_for(lock, patience, [this] { return done_; }))
                return;
            while (!done_) {
                const int reader = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
                const int writer = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                for (const int fd : {reader, writer})
                    if (fd >= 0)
                        ::close(fd);
                done_changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; });
            }
        });
    }
    ~FifoAtPath()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        watchdog_.join();
        ::unlink(path_.constData());
    }
    FifoAtPath(const FifoAtPath&) = delete;
    FifoAtPath& operator=(const FifoAtPath&) = delete;

    bool made() const { return made_; }
    // Whether a FIFO is still what the path names.
    bool stillThere() const
    {
        struct stat st {};
        return ::lstat(path_.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    QByteArray path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread watchdog_;
};
