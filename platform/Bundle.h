#pragma once

#include "platform/FolderItem.h"

#include <QString>

namespace platform::Bundle {

// The executable file of the running process, found by the bytes of its path,
// so that a bundle in a folder whose name is no valid UTF-8 finds itself.
FolderItem RunningExecutable();

// <bundle>/Contents: the parent of the folder that holds the executable.
FolderItem ContentsFolder();
// <bundle>/Contents/Resources: pictures, documents, translations.
FolderItem ResourcesFolder();
// <bundle>/Contents/Helpers: the programs the application runs.
FolderItem HelpersFolder();

// A text path by which Qt's file classes reach `folder`: the folder's own path
// where that is text; else a path through a descriptor of the folder, held
// open for the rest of the run (Qt cannot name the folder's own path).
QString ReachablePath(const FolderItem& folder);

} // namespace platform::Bundle
