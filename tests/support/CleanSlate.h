#pragma once

#include <gtest/gtest.h>

// Puts back, after every test, what a test may change for the whole process:
// the global capture state and the build strings, the application's version
// data, the runtime's quit request and event hold, the default locale, the
// time zone, loaded translations, the pointer and any window left open. So each test sees
// the process as the first one did, whatever ran before it.
class CleanSlate : public ::testing::EmptyTestEventListener {
public:
    CleanSlate();
    void OnTestEnd(const ::testing::TestInfo& test) override;
};
