#pragma once

#include <QString>
#include <QStringList>

namespace capturetool {

// Plays the desktop's capture sound where the system has one; never waits.
void playCaptureSound();

// Opens a new mail with the files attached through the desktop's mail
// handler; false with `error` set when there is none or it fails.
bool openMailWith(const QStringList& files, QString* error);

// Opens each file in the desktop's image viewer; false with `error` set
// when there is no way to or the viewer cannot be found.
bool openInViewer(const QStringList& files, QString* error);

} // namespace capturetool
