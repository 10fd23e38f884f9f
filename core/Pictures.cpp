#include "core/Pictures.h"

namespace {

// The slot keeps a picture only once the bundle has yielded one; an error of
// the loader reaches the caller and leaves the slot empty.
platform::PictureRef cached(platform::PictureRef& slot, const char* name)
{
    if (!slot)
        slot = platform::BundlePicture(QLatin1String(name));
    return slot;
}

} // namespace

#define FENNROW_DEFINE_PICTURE(name)                                                                                  \
    platform::PictureRef name()                                                                                       \
    {                                                                                                                 \
        static platform::PictureRef slot;                                                                             \
        return cached(slot, #name);                                                                                   \
    }
FENNROW_PICTURES(FENNROW_DEFINE_PICTURE)
#undef FENNROW_DEFINE_PICTURE
