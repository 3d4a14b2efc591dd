#pragma once
// DllAvailable: can an optional library be loaded (and does it export a given function)?
//
// The settings loader and the options dialog ask this with the library names of the original
// Windows program; each name stands for the Linux library that plays its part here:
//   "interface.dll"       -> the plug-in file PluginLibrary::findPluginFile() finds (honouring
//                            the user's choice, PluginLibrary::overridePath())
//   "Videocapturelib.dll" -> libv4l2.so.0 (the video-capture devices of capture driver 1)
//   "EOSCamera.dll"       -> libgphoto2.so.6 (bulb control of the imaging camera)
//   any other "X.dll"     -> libX.so
//   anything else         -> used as given (a path or a .so name)
// Names compare without regard to case. A name without a folder is looked for beside the
// executable, then in the install prefix's library folder, then along the system's library path.
// The library is released again at once.
//
// Every call leaves its lines in the debug log: "dllname: <name> = <handle>", with a function
// "dllname: <name> Function: <function> = <address>", then "<name> DLL exists!" or
// "<name> DLL NOT existing" (handle and address 0 when missing).

#include <QString>

namespace orrinel {

class DebugLogger;

bool DllAvailable(DebugLogger& log, const QString& name, const QString& function = {});

// The file or library name a Windows library name stands for ("" when the plug-in is not found).
QString linuxLibraryFor(const QString& name);

} // namespace orrinel
