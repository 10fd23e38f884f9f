#pragma once

// The module's one entry point: `rgb` holds width*height pixels of three
// bytes; on success *out is a malloc'd GIF file of *size bytes.
using EncodeGifFunction = int(const unsigned char* rgb, int width, int height, unsigned char** out,
                               unsigned long* size);
#define FENNROW_GIF_MODULE_NAME "screencapture-gif.so"
#define FENNROW_GIF_MODULE_ENTRY "fennrow_encode_gif"
