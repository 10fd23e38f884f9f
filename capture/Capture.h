#pragma once

#include "platform/FolderItem.h"

#include <QString>

// The system's capture tool and how its outcome is read.
namespace CaptureTool {

// The tool's path: $FENNROW_SCREENCAPTURE when set; else the system's tool on
// macOS and the bundle's own stand-in elsewhere.
QString Path();

// The same as a file item, read from the path's bytes.
platform::FolderItem Item();

// Whether a run that ended with `exitStatus` succeeded: 0 or below.
bool Succeeded(int exitStatus);

} // namespace CaptureTool
