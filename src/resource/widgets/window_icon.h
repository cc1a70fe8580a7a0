// The program's window icon, shared by its top-level windows: read from its file once per
// process (reading a picture file for its sizes is a noticeable part of a window's start-up).
#pragma once

#include <QIcon>

// The icon of "./resource/image/tavlogo.png" (relative to the working folder, as the program is
// run); a null icon when the file is missing, so the window keeps the default one.
QIcon tav_window_icon();
