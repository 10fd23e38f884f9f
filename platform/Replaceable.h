#pragma once

namespace platform {

// A facility that leaves the process (a dialog, the desktop, the clock) is
// reached through an interface that tests can replace with a recording double.
// `I::real()` supplies the implementation for the running application.
template <class I>
class Replaceable {
public:
    static I& instance() { return override_ ? *override_ : I::real(); }
    static void setInstance(I* replacement) { override_ = replacement; }

protected:
    Replaceable() = default;
    ~Replaceable() = default;

private:
    static inline I* override_ = nullptr;
};

// Installs a double for the lifetime of a scope.
template <class I>
class ScopedInstance {
public:
    explicit ScopedInstance(I& replacement) : previous_(&I::instance()) { I::setInstance(&replacement); }
    ~ScopedInstance() { I::setInstance(previous_ == &I::real() ? nullptr : previous_); }
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

private:
    I* previous_;
};

} // namespace platform
