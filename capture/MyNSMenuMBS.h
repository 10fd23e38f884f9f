#pragma once

#include "platform/StatusItem.h"

// The top-level status menu.
class MyNSMenuMBS : public NSMenuMBS {
public:
    using NSMenuMBS::NSMenuMBS;
};
