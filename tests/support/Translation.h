#pragma once

#include <QString>

// Writes fennrow_<language>.ts with the given <context> elements into
// `folder` and compiles it to the .qm the application loads.
bool compileTranslation(const QString& folder, const QString& language, const QString& contexts);
