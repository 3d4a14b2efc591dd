/*
 * Drives the mount connection through the selected interface. InitTelescope runs after a settings
 * load and prepares the serial, parallel or plug-in side. ConnectToTeleskope and
 * DisconnectFromTeleskope open and close the transport, and the outcome is the Connect menu item's
 * check mark, read through connected(). Opened transports are published in transports for the
 * correction executor. The ASCOM path is a chain of callbacks (connect, capability, probe) tied
 * together by ascomGeneration_, so answers from a dropped attempt change nothing. Serial, GPUSB
 * and Alpaca objects report a loss through onLost, which ends in transportLost.
 */
#include "mount/MountConnection.h"

#include "app/AppContext.h"
#include "camera/PluginLibrary.h"
#include "mount/Gpusb.h"
#include "mount/SerialMountPort.h"
#include "mount/AlpacaTelescope.h"
#include "platform/Clock.h"
#include "platform/HidOutputPort.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"
#include "platform/ProfileFile.h"

#include <QFileInfo>
#include <QSerialPort>

namespace orrinel {
namespace {
// Object name of the Connect menu item; the connect paths set its check mark, and connected()
// reads it back as the connection state.
const QString kConnect = QStringLiteral("mAscomConnect");
// [ASCOM] Scope is read wider than the classic 29 characters: an address cut short could name
// another device on the network.
constexpr int kScopeBuffer = 256;

// Formats an error number for the message text: a non-negative number gets a leading space, and a
// negative one relies on its minus sign. So 5 gives " 5" and -5 gives "-5", and the message then
// reads "(Num: 5)" or "(Num:-5)".
QString errorNumber(int error) {
    return (error >= 0 ? QStringLiteral(" ") : QString()) + QString::number(error);
}
} // namespace

// Installs the real factories. Each std::function member is called through the member at the
// moment it is used, so tests can replace it after construction.
MountConnection::MountConnection(AppContext& ctx) : ctx_(ctx) {
    // The plug-in transport is published at once, unlike the others, because it only wraps
    // ctx_.plugin and has no open step here.
    transports.plugin = std::make_shared<LibraryPluginTelescope>(*ctx_.plugin);
    ascomPlatformVersion = [] { return std::optional<QString>(alpacaPlatformVersion()); };
    // Each Alpaca device made here is wired to the debug log, to transportLost under the ASCOM
    // interface code, and to the monotonic clock. It copies the current timeout members, so
    // changing them later affects only devices made afterwards.
    makeAscomTelescope = [this](const QString& identifier, int* error) -> std::shared_ptr<AscomTelescope> {
        auto scope = AlpacaTelescope::create(identifier, error);
        if (!scope) return nullptr;
        scope->log = [this](const QString& line) { ctx_.DebugLog(line); };
        scope->onLost = [this](const QString& why) { transportLost(InterfaceAscom, why); };
        scope->nowMs = [this] { return ctx_.clock.monotonicMs(); };
        scope->callTimeoutMs = alpacaCallTimeoutMs;
        scope->connectTimeoutMs = alpacaConnectTimeoutMs;
        // Expired entries are pruned before adding, so alpacas_ holds only devices that may still
        // be alive for the destructor to abandon.
        std::erase_if(alpacas_, [](const std::weak_ptr<AlpacaTelescope>& w) { return w.expired(); });
        alpacas_.push_back(scope);
        return scope;
    };
    makeSerialPort = [] { return std::make_shared<QtSerialMountPort>(); };
    makeGpusbPort = [] { return std::make_unique<HidapiOutputPort>(); };
}

// Detaches every callback that captured this: live Alpaca devices are abandoned, and the serial
// and GPUSB loss handlers are cleared. Those objects are held by shared_ptr and may be kept alive
// by other owners after this object is gone.
MountConnection::~MountConnection() {
    // Answers still on their way must not reach this object once it is gone.
    for (const std::weak_ptr<AlpacaTelescope>& w : alpacas_)
        if (const std::shared_ptr<AlpacaTelescope> scope = w.lock()) scope->abandon();
    if (serial_) serial_->onLost = nullptr;
    if (gpusb_) gpusb_->onLost = nullptr;
}

// Fetches the user-facing text for key from the Commands section through the app context, passing
// the English wording along with it.
QString MountConnection::command(const QString& key, const QString& english) const {
    return ctx_.GetLanguageText(QStringLiteral("Commands"), key, english);
}

void MountConnection::portabfragen() {
    // COMCHECK in the DEBUG section of the settings file (default 1) turns probing on; any other
    // value marks every port available without opening anything.
    const bool check = ProfileFile::readInt(QStringLiteral("DEBUG"), QStringLiteral("COMCHECK"), 1,
                                            ctx_.paths.SettingsFilePath) == 1;
    ctx_.DebugLog(check ? QStringLiteral("Checking com ports available")
                        : QStringLiteral("Check of Com ports disabled, all com ports are allowed"));
    // Ports run 1..kComPortCount to match COM numbering; index 0 of ComPortAvailable is not
    // written here.
    for (int n = 1; n <= kComPortCount; ++n) {
        if (!check) {
            ComPortAvailable[n] = true;
            continue;
        }
        const QString device = comPortDevice(n, ctx_.paths.SettingsFilePath);
        QString why;
        // serialProbe tries the device and fills why. The reason is logged only when the device
        // file exists, so absent ports leave no log line.
        ComPortAvailable[n] = serialProbe(device, &why);
        if (ComPortAvailable[n])
            ctx_.DebugLog(QStringLiteral("com %1 available").arg(n));
        else if (QFileInfo::exists(device)) // there but unusable: say why (often a missing permission)
            ctx_.DebugLog(QStringLiteral("com %1 (%2) not usable: %3").arg(n).arg(device, why));
    }
}

void MountConnection::CheckAscomPlatform() {
    // Starts as available and is cleared only when no version comes back; an empty
    // ascomPlatformVersion function also counts as no platform.
    AscomAvailable = true;
    const std::optional<QString> version = ascomPlatformVersion ? ascomPlatformVersion() : std::nullopt;
    if (version) {
        ctx_.DebugLog(QStringLiteral("Ascom Plattform Verion:") + *version);
        return;
    }
    AscomAvailable = false;
    ctx_.DebugLog(QStringLiteral("Ascom Plattform not available"));
    const QString settings = ctx_.paths.SettingsFilePath;
    // The install warning is shown once: after the message, ASCOMwarned in the Setup section is
    // written as 1, and any non-zero value skips it on later runs. If storing fails, the warning
    // returns next run and the log says why.
    if (ProfileFile::readInt(QStringLiteral("Setup"), QStringLiteral("ASCOMwarned"), 0, settings) != 0) return;
    ctx_.prompts.message(
        command(QStringLiteral("ASCOMuninstalled"), QStringLiteral("ASCOM Version undefined! Please install ASCOM drivers")));
    if (!ProfileFile::writeString(QStringLiteral("Setup"), QStringLiteral("ASCOMwarned"), QStringLiteral("1"), settings))
        ctx_.DebugLog(QStringLiteral("Cannot store ASCOMwarned: ") + ProfileFile::lastWriteError());
}

bool MountConnection::connected() const {
    // No transport is asked: the check mark, set by the connect paths and cleared by ascomError
    // and DisconnectFromTeleskope, is the answer.
    return ctx_.form1.isChecked(kConnect);
}

void MountConnection::setStatus(const QString& text) {
    ctx_.form1.setText(QStringLiteral("StatusBar1-1"), text);
}

void MountConnection::showMoveFrames() {
    // Called at the end of each connect attempt, so a failed or still-pending attempt hides the
    // move controls; ascomCapabilityAnswered calls it again once ASCOM has answered.
    ctx_.form1.setVisible(QStringLiteral("Framemove"), connected());
}

void MountConnection::InitTelescope() {
    // Bumping the generation makes pending connect, capability and probe callbacks return without
    // effect, since each compares its captured generation with ascomGeneration_.
    if (ascomConnecting_) { // the settings changed under a connection still under way: drop it
        ++ascomGeneration_;
        ascomConnecting_ = false;
        ctx_.DebugLog(QStringLiteral("ASCOM connection dropped: the settings were loaded again"));
        setStatus(QStringLiteral("Telescope: DISCONNECTED"));
    }
    // Hidden first, and shown again only for a plug-in that reports a setup dialog.
    ctx_.form1.setVisible(QStringLiteral("mTeleSetup"), false);
    switch (ctx_.settings.Interface) {
    case InterfaceAscom:
        ctx_.DebugLog(QStringLiteral("ASCOM Interface"));
        break;
    case InterfaceParallel:
        ctx_.DebugLog(QStringLiteral("Parallel Interface"));
        // Writes 0 to the move port so no guide line stays driven, then connects right away; this
        // is why the parallel interface reconnects on every settings load.
        ctx_.parallelPort.Out32(ctx_.settings.LPTPortMove, 0);
        ConnectToTeleskope();
        break;
    case InterfaceGpusb:
        ctx_.DebugLog(QStringLiteral("GPUSB Interface"));
        break;
    case InterfaceMasterMount:
        ctx_.DebugLog(QStringLiteral("MasterMount Interface"));
        // The serial interfaces only record the port and device here, and ConnectToTeleskope opens
        // the port later. For an unmapped port setSerialPort has already shown a message, so only
        // success is logged.
        setSerialPort(ctx_.settings.MasterMountPort, QStringLiteral("Serial MasterMount error: "));
        if (serialSetError_ == 0)
            ctx_.DebugLog(QStringLiteral("Mastermount COM set") + QString::number(serialPortNumber_));
        break;
    case InterfaceLx200:
        ctx_.DebugLog(QStringLiteral("LX200 Interface"));
        setSerialPort(ctx_.settings.LX200Port, QStringLiteral("Serial LX200Port error: "));
        if (serialSetError_ == 0)
            ctx_.DebugLog(QStringLiteral("LX200 Ser Port Set") + QString::number(serialPortNumber_));
        break;
    case InterfacePlugin:
        ctx_.DebugLog(QStringLiteral("External Interface"));
        // The plug-in connects itself only if the library declares itself a telescope driver;
        // tele_Init receives the config file path before the connect.
        if (ctx_.plugin->tele_IsTeleDriver()) {
            ctx_.DebugLog(QStringLiteral("External Interface is true"));
            if (ctx_.plugin->tele_HasSetup()) ctx_.form1.setVisible(QStringLiteral("mTeleSetup"), true);
            ctx_.plugin->tele_Init(ctx_.paths.ConfigFilePath);
            ConnectToTeleskope();
        }
        break;
    default:
        break;
    }
}

bool MountConnection::ConnectPluginTelescope() {
    ctx_.DebugLog(QStringLiteral("connecting to telescope..."));
    // The plug-in reports failure with a negative number; zero or above counts as connected.
    return ctx_.plugin->tele_Connect() >= 0;
}

void MountConnection::ConnectToTeleskope() {
    // Cleared so that a loss of this new connection is reported to the user again.
    lossTold_ = false;
    switch (ctx_.settings.Interface) {
    case InterfaceAscom:
        // Only starts the network exchange; the check mark is set later by
        // ascomCapabilityAnswered, once the device has answered.
        connectAscom();
        break;
    case InterfaceParallel:
        // Fails on machines without a usable parallel port. The mount then stays unchecked, and
        // openParallelPort has already logged and shown why.
        if (!openParallelPort()) break;
        setStatus(QStringLiteral("Telescope: Parallelport"));
        ctx_.DebugLog(QStringLiteral("Telescope connected via LPT"));
        ctx_.form1.setChecked(kConnect, true);
        break;
    case InterfaceGpusb:
        connectGpusb();
        break;
    case InterfaceMasterMount:
        if (!openSerialPort(QStringLiteral("Serial MasterMount error: "))) break;
        ctx_.form1.setChecked(kConnect, true);
        setStatus(QStringLiteral("Telescope: MASTERMOUNT"));
        ctx_.DebugLog(QStringLiteral("Mastermount Telescope connected"));
        break;
    case InterfaceLx200:
        if (!openSerialPort(QStringLiteral("Serial LX200Port error-1: "))) break;
        ctx_.DebugLog(QStringLiteral("LX200 set Guidespeed (#:RG#)"));
        // LX200 counts as connected only after this first command is written. A failed write
        // closes the port again, so the next attempt starts from a closed port. The logged number
        // is the QSerialPort::WriteError code, because write only returns a bool; the detail text
        // comes from errorText.
        if (!serial_->write(QByteArrayLiteral("#:RG#"))) {
            const QString detail = serial_->errorText();
            ctx_.DebugLog(QStringLiteral("Serial LX200Port error-2: ") + QString::number(serialPortNumber_) +
                          QStringLiteral(" ERRNUM:") + QString::number(QSerialPort::WriteError) +
                          QStringLiteral(" ") + detail);
            serial_->close();
            serialPortMessage(serialPortNumber_, detail);
            break;
        }
        setStatus(QStringLiteral("Telescope: LX200"));
        ctx_.form1.setChecked(kConnect, true);
        // Only LX200 shows the focus frame; DisconnectFromTeleskope hides it for every interface.
        ctx_.form1.setVisible(QStringLiteral("FrameFocus"), true);
        ctx_.DebugLog(QStringLiteral("LX200 Telescope connected"));
        break;
    case InterfacePlugin:
        ctx_.DebugLog(QStringLiteral("Telescope connected external interface"));
        if (ConnectPluginTelescope()) {
            ctx_.form1.setChecked(kConnect, true);
            setStatus(QStringLiteral("Telescope: ") +
                      ctx_.plugin->tele_GetName(PluginLibrary::kShortTextChars));
        }
        break;
    default:
        // Any interface code without a case leaves the mount unconnected, with a log line.
        ctx_.DebugLog(
            QStringLiteral("Mount interface %1 is not available in this build").arg(ctx_.settings.Interface));
        break;
    }
    showMoveFrames();
}

void MountConnection::DisconnectFromTeleskope() {
    // The check mark and status are cleared before the transport is closed. Any loss callback
    // fired while closing therefore finds connected() false in transportLost and does nothing.
    ctx_.form1.setChecked(kConnect, false);
    setStatus(QStringLiteral("Telescope: DISCONNECTED"));
    switch (ctx_.settings.Interface) {
    case InterfaceAscom:
        disconnectAscom();
        break;
    case InterfaceParallel:
        // Both axis masks are cleared on the move port so no direction stays driven after the
        // disconnect.
        LptClearMask(ctx_.parallelPort, ctx_.settings.LPTPortMove, ctx_.settings.DEMask);
        LptClearMask(ctx_.parallelPort, ctx_.settings.LPTPortMove, ctx_.settings.RAMask);
        ctx_.DebugLog(QStringLiteral("LPT closed"));
        break;
    case InterfaceGpusb:
        if (gpusb_) {
            // Releases all directions and turns the LED off before closing. transports.gpusb is
            // emptied even if gpusb_ was never made, while gpusb_ itself is kept and reused by the
            // next connect.
            gpusb_->GPUSB_AllDirDeassert();
            gpusb_->GPUSB_LEDOff();
            gpusb_->GPUSB_Close();
        }
        transports.gpusb.reset();
        ctx_.DebugLog(QStringLiteral("GPUSB closed"));
        break;
    case InterfaceMasterMount:
        if (serial_ && serial_->isOpen()) serial_->close();
        ctx_.DebugLog(QStringLiteral("Mastermount disconnected"));
        break;
    case InterfaceLx200:
        if (serial_ && serial_->isOpen()) {
            ctx_.DebugLog(QStringLiteral("#:Q#"));
            // The write result is not checked here, since the port is closed right after either
            // way.
            serial_->write(QByteArrayLiteral("#:Q#"));
            serial_->close();
        }
        ctx_.DebugLog(QStringLiteral("LX200 disconnected"));
        break;
    case InterfacePlugin:
        // The plug-in is left open when it is also the capture driver, so disconnecting the mount
        // does not close it under the capture side.
        if (ctx_.settings.CaptureDriver != CapturePlugin) {
            ctx_.plugin->tele_Close();
            ctx_.DebugLog(QStringLiteral("external telescope closed"));
        }
        ctx_.DebugLog(QStringLiteral("ext telescope disconnected"));
        break;
    default:
        break;
    }
    ctx_.form1.setVisible(QStringLiteral("FrameFocus"), false);
    ctx_.form1.setVisible(QStringLiteral("Framemove"), false);
}

// ---- Serial ports (MasterMount, LX200) ----

// The serial control takes the port number: COM n stands for the device the port table gives.
void MountConnection::setSerialPort(int port, const QString& logPrefix) {
    // Any open port is closed first; the new port is opened only by the next openSerialPort.
    if (serial_ && serial_->isOpen()) serial_->close();
    serialPortNumber_ = port;
    serialDevice_ = comPortDevice(port, ctx_.paths.SettingsFilePath);
    // An empty device path for the number becomes kInvalidPortNumber (8002). openSerialPort then
    // reports that number instead of trying to open anything.
    serialSetError_ = serialDevice_.isEmpty() ? kInvalidPortNumber : 0;
    if (serialSetError_ == 0) return;
    const QString detail = QStringLiteral("no serial device stands for port number %1").arg(port);
    serialPortMessage(port, detail);
    ctx_.DebugLog(logPrefix + QString::number(port) + QStringLiteral(" ERRNUM:") + QString::number(serialSetError_));
}

bool MountConnection::openSerialPort(const QString& logPrefix) {
    // The port object is made once and reused. Its loss handler reports under whichever interface
    // is selected when the loss happens, because MasterMount and LX200 share it.
    if (!serial_) {
        serial_ = makeSerialPort();
        serial_->onLost = [this](const QString& why) {
            transportLost(ctx_.settings.Interface, why);
        };
    }
    // Published before opening, so transports.MastermountCOM points at the object even when the
    // open fails.
    transports.MastermountCOM = serial_;
    int error = serialSetError_;
    QString detail;
    if (error != 0) {
        detail = QStringLiteral("no serial device stands for port number %1").arg(serialPortNumber_);
    } else {
        // open returns 0 on success, or an error number compared with QSerialPort codes; a
        // permission error gets a hint about the dialout group added to the detail.
        error = serial_->open(serialDevice_);
        detail = serial_->errorText();
        if (error == QSerialPort::PermissionError)
            detail += QStringLiteral(" - is your user in the dialout group?");
    }
    if (error == 0) return true;
    serialPortMessage(serialPortNumber_, detail);
    ctx_.DebugLog(logPrefix + QString::number(serialPortNumber_) + QStringLiteral(" ERRNUM:") +
                  QString::number(error) + QStringLiteral(" ") + detail);
    return false;
}

void MountConnection::serialPortMessage(int port, const QString& detail) {
    // For port 3 and detail "busy", the message reads "Couldn't open serial port: com3 (busy)",
    // with the first part replaced by the localised text if there is one.
    ctx_.prompts.message(command(QStringLiteral("Comportopenerror"), QStringLiteral("Couldn't open serial port: com")) +
                         QString::number(port) + QStringLiteral(" (") + detail + u')');
}

// ---- GPUSB ----

void MountConnection::connectGpusb() {
    // The adapter object is built once from makeGpusbPort and reused; its loss handler is tied to
    // the GPUSB interface code.
    if (!gpusb_) {
        gpusb_ = std::make_shared<Gpusb>(makeGpusbPort());
        gpusb_->onLost = [this](const QString& why) { transportLost(InterfaceGpusb, why); };
    }
    // transports.gpusb is set only after a successful open, and reset again on disconnect.
    if (!gpusb_->GPUSB_Open()) {
        ctx_.DebugLog(QStringLiteral("GPUSB cannot be connected: ") + gpusb_->errorText());
        ctx_.prompts.message(
            command(QStringLiteral("ShoestringGPUSBerroropen"), QStringLiteral("Unable to open Shoestring GPUSB interface")));
        return;
    }
    // Reset first, then green LED on as the adapter's visible sign of a live connection, and only
    // then is it handed to the executor.
    gpusb_->GPUSB_Reset();
    gpusb_->GPUSB_LEDGreen();
    gpusb_->GPUSB_LEDOn();
    transports.gpusb = gpusb_;
    ctx_.DebugLog(QStringLiteral("Telescope connected via GPUSB"));
    ctx_.form1.setChecked(kConnect, true);
    setStatus(QStringLiteral("Telescope: GPUSB"));
}

// ---- ASCOM ----

void MountConnection::connectAscom() {
    // A second click while answers are pending is ignored rather than starting a parallel attempt.
    if (ascomConnecting_) {
        ctx_.DebugLog(QStringLiteral("ASCOM connection already in progress"));
        return;
    }
    // Read with the wide kScopeBuffer limit; an empty identifier is still passed to the factory,
    // which decides whether it is usable.
    const QString identifier = ProfileFile::readString(QStringLiteral("ASCOM"), QStringLiteral("Scope"), QString(),
                                                       kScopeBuffer, ctx_.paths.ConfigFilePath);
    ctx_.DebugLog(QStringLiteral("AScom Teleskope: ") + identifier);
    int error = 0;
    std::shared_ptr<AscomTelescope> scope = makeAscomTelescope ? makeAscomTelescope(identifier, &error) : nullptr;
    if (!scope) {
        // A factory that fails without setting error is reported as kAlpacaInvalidValue, so the
        // message never shows 0.
        ascomError(error != 0 ? error : kAlpacaInvalidValue);
        return;
    }
    // The scope is published before it is connected. IsPulseGuidingValid stays false until the
    // capability step sets it.
    transports.AscomScope = scope;
    transports.IsPulseGuidingValid = false;
    // Each attempt takes a new generation. The callbacks capture it, and the scope by value, which
    // keeps the scope alive until they run.
    const int generation = ++ascomGeneration_;
    ascomConnecting_ = true;
    setStatus(QStringLiteral("Telescope: connecting..."));
    scope->ask(AscomAsk::Connect, [this, scope, generation](AscomAnswer answer) {
        if (generation != ascomGeneration_) return;
        if (!answer.value) {
            ascomError(answer.error);
            return;
        }
        // ASCOMProtokoll 0 selects PulseGuide and any other value selects MoveAxis. For MoveAxis
        // only the RA axis is asked about.
        const bool pulseGuide = ctx_.settings.ASCOMProtokoll == 0;
        scope->ask(pulseGuide ? AscomAsk::CanPulseGuide : AscomAsk::CanMoveAxisRA,
                   [this, scope, generation](AscomAnswer a) { ascomCapabilityAnswered(scope, generation, a); });
    });
}

void MountConnection::ascomCapabilityAnswered(const std::shared_ptr<AscomTelescope>& scope, int generation,
                                              AscomAnswer answer) {
    // A missing capability shows a message and disconnects the device, but the probe step still
    // runs, because that step is what clears ascomConnecting_.
    if (generation != ascomGeneration_) return;
    if (!answer.value) {
        ascomError(answer.error);
        return;
    }
    const bool pulseGuide = ctx_.settings.ASCOMProtokoll == 0;
    if (*answer.value) {
        ctx_.DebugLog(pulseGuide ? QStringLiteral("Telescope connected via Pulseguide ASCOM")
                                 : QStringLiteral("Telescope connected via MoveAxis ASCOM"));
        ctx_.form1.setChecked(kConnect, true);
        setStatus(QStringLiteral("Telescope: ASCOM"));
    } else if (pulseGuide) {
        ctx_.DebugLog(QStringLiteral("ASCOM doesn't support Pulsguiding"));
        ctx_.prompts.message(command(QStringLiteral("NoPulsGuiding"),
                                     QStringLiteral("ASCOM Driver doesn't support Pulsguiding, check if moveaxis is "
                                                    "working, or if ASCOM Driver updates are available!")));
        scope->setConnected(false);
        setStatus(QStringLiteral("Telescope: DISCONNECTED"));
    } else {
        ctx_.DebugLog(QStringLiteral("ASCOM doesn't support MoveAxis"));
        ctx_.prompts.message(command(QStringLiteral("NoASCOMMoveAxis"),
                                     QStringLiteral("ASCOM Driver doesn't support MoveAxis, check if PulseGuide is "
                                                    "working, or if ASCOM Driver updates are available!")));
        scope->setConnected(false);
        setStatus(QStringLiteral("Telescope: DISCONNECTED"));
    }
    showMoveFrames();
    // Set before the probe is asked; ascomProbeAnswered clears it again if the driver cannot
    // answer.
    transports.IsPulseGuidingValid = true;
    scope->ask(pulseGuide ? AscomAsk::IsPulseGuiding : AscomAsk::Slewing,
               [this, generation](AscomAnswer a) { ascomProbeAnswered(generation, a); });
}

void MountConnection::ascomProbeAnswered(int generation, AscomAnswer answer) {
    // Last step of an attempt: ascomConnecting_ is cleared whatever the answer. A failed probe
    // only logs and clears the validity flag; it does not disconnect.
    if (generation != ascomGeneration_) return;
    ascomConnecting_ = false;
    const bool pulseGuide = ctx_.settings.ASCOMProtokoll == 0;
    if (answer.value) {
        ctx_.DebugLog((pulseGuide ? QStringLiteral("Ispulseguiding: ") : QStringLiteral("Isslewinging: ")) +
                      (*answer.value ? QStringLiteral("True") : QStringLiteral("False")));
        return;
    }
    ctx_.DebugLog((pulseGuide ? QStringLiteral("No isPulseguiding! ") : QStringLiteral("No isSlewinging! ")) +
                  QString::number(answer.error));
    transports.IsPulseGuidingValid = false;
}

void MountConnection::ascomError(int error) {
    // Shared failure end of every ASCOM step: it clears the in-progress flag and the check mark,
    // hides the move controls, and logs and shows the error number.
    ascomConnecting_ = false;
    ctx_.form1.setChecked(kConnect, false);
    setStatus(QStringLiteral("Telescope: DISCONNECTED"));
    showMoveFrames();
    ctx_.DebugLog(QStringLiteral("Ascomerror") + QString::number(error));
    ctx_.prompts.message(command(QStringLiteral("Telescopeunconnected"), QStringLiteral("ERROR! Is the Teleskop connected?")) +
                         QStringLiteral(" (Num:") + errorNumber(error) + u')');
}

void MountConnection::disconnectAscom() {
    ++ascomGeneration_; // a connection still under way is dropped
    ascomConnecting_ = false;
    // transports.AscomScope is kept. A Connected() read that yields nothing counts as not
    // connected, so only a device reporting true gets setConnected(false).
    const std::shared_ptr<AscomTelescope> scope = transports.AscomScope;
    if (!scope) {
        ctx_.DebugLog(QStringLiteral("ASCOM wasn't opened"));
    } else if (scope->Connected().value_or(false)) {
        ctx_.DebugLog(QStringLiteral("ASCOM Closed"));
        scope->setConnected(false);
    } else {
        ctx_.DebugLog(QStringLiteral("ASCOM wasn't connected"));
    }
}

// ---- Lost transports ----

void MountConnection::transportLost(int interfaceCode, const QString& why) {
    // Losses from an interface other than the selected one, and any loss while not connected, are
    // ignored; this covers losses caused by DisconnectFromTeleskope itself.
    if (interfaceCode != ctx_.settings.Interface || !connected()) return;
    ctx_.DebugLog(QStringLiteral("Telescope connection lost: ") + why);
    DisconnectFromTeleskope();
    // lossTold_ is reset only by ConnectToTeleskope, so the user is told once per connection.
    if (lossTold_) return;
    lossTold_ = true;
    ctx_.prompts.message(command(QStringLiteral("Telescopelost"), QStringLiteral("The connection to the telescope was lost: ")) +
                         why);
}

// ---- Parallel port, plug-in ----

bool MountConnection::openParallelPort() {
    const int port = ctx_.settings.LPTPortMove;
    // An empty text means the port can be used; any other text is the reason it cannot.
    const QString why = ctx_.parallelPort.openError(port);
    if (why.isEmpty()) return true;
    ctx_.DebugLog(QStringLiteral("LPT port %1 cannot be opened: ").arg(port) + why);
    setStatus(QStringLiteral("Telescope: no parallel port"));
    // parallelPortWarned_ is never reset, so the message appears once per run while the log line
    // and the status repeat on every load.
    if (!parallelPortWarned_) {
        parallelPortWarned_ = true;
        ctx_.prompts.message(command(QStringLiteral("LPTopenerror"), QStringLiteral("Couldn't open the parallel port: ")) +
                             QString::number(port) + QStringLiteral(" (") + why + u')');
    }
    return false;
}

void MountConnection::mTeleSetup_Click() {
    // Only a plug-in mount that reports a setup dialog gets one; the menu item is shown under the
    // same condition in InitTelescope.
    if (ctx_.settings.Interface != InterfacePlugin || !ctx_.plugin->tele_HasSetup()) return;
    ctx_.DebugLog(QStringLiteral("Telescope setup"));
    ctx_.plugin->tele_Setup();
}

void MountConnection::mAscomConnect_Click() {
    // The check mark decides the direction of the toggle, so a pending ASCOM attempt (still
    // unchecked) makes this call ConnectToTeleskope, which ignores it.
    if (connected())
        DisconnectFromTeleskope();
    else
        ConnectToTeleskope();
}

} // namespace orrinel
