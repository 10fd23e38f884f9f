// Loaded at run time by the capture tool to write GIF files.
#include "GifModuleEntry.h"

#include <Magick++.h>

#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int fennrow_encode_gif(const unsigned char* rgb, int width,
                                                                         int height, unsigned char** out,
                                                                         unsigned long* size)
{
    try {
        // The static initialiser runs InitializeMagick once, and thread-safely, before any image
        // is built.
        static const bool initialised = [] {
            Magick::InitializeMagick(nullptr);
            return true;
        }();
        (void)initialised;
        Magick::Image image(unsigned(width), unsigned(height), "RGB", Magick::CharPixel, rgb);
        image.magick("GIF");
        Magick::Blob blob;
        image.write(&blob);
        *out = static_cast<unsigned char*>(std::malloc(blob.length()));
        if (!*out)
            return 1;
        std::memcpy(*out, blob.data(), blob.length());
        *size = blob.length();
        return 0;
    } catch (...) {
        return 1;
    }
}
