#pragma once

#include "platform/FolderItem.h"

namespace platform::Bundle {

// <bundle>/Contents: the parent of the folder that holds the executable.
FolderItem ContentsFolder();
// <bundle>/Contents/Resources: pictures, documents, translations.
FolderItem ResourcesFolder();
// <bundle>/Contents/Helpers: the programs the application runs.
FolderItem HelpersFolder();

} // namespace platform::Bundle
