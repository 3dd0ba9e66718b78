#pragma once
// An icon read from its file only when something first asks for its pictures. Reading an
// ICO loads Qt's ICO plugin, and loading a library while the window starts holds up every
// thread start in the process; the offscreen platform never asks at all.

#include <QIcon>
#include <QString>

QIcon fileIconOnDemand(const QString& path);
