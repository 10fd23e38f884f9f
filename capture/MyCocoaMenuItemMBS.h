#pragma once

#include "platform/StatusItem.h"

// Every entry and separator of the status menu. Choosing an entry runs the
// command dispatcher: the entry's tag says what to do, then the status item
// and its menu are built anew from the global capture state.
class MyCocoaMenuItemMBS : public NSMenuItemMBS {
public:
    using NSMenuItemMBS::NSMenuItemMBS;
    void Event_Action() override;
};
