#pragma once

#include "platform/StatusItem.h"

// The application's status item. A click only opens its menu, so its own
// events do nothing.
class MyCocoaStatusItemMBS : public NSStatusItemMBS {
public:
    void Event_DoubleAction() override {}
    void Event_Action() override {}
};
