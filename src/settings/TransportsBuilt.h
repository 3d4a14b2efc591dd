#pragma once
// Which choices of the options dialog have a working transport in this build. A choice without
// one stays selectable (its settings are edited and saved as usual, so a configuration prepared
// now works once the transport arrives), and choosing it says so in the debug log.
//
// Each subsystem changes its line here when its transport lands.

namespace orrinel {

// GuideSettings::Interface: all but 5 (the camera maker's interface, which has no transport).
bool mountInterfaceBuilt(int interfaceCode);
// GuideSettings::CaptureDriver: 3 plug-in library.
bool captureDriverBuilt(int captureDriver);
// GuideSettings::WEBCAM: 0, no long-exposure modification.
bool longExposureBuilt(int webcamMode);
// GuideSettings::DLSR: 0, shutter control disabled.
bool shutterControlBuilt(int dlsrMode);

} // namespace orrinel
