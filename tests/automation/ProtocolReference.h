/*
 * Holds the expected shape of every documented event and method result as fixed tables, and
 * checkEvent tests one received object against them. events() and methodResults() build their maps
 * on first call as function-local statics and hand out references to them. The envelope, the state
 * names and the column lists are inline globals shared by every test that includes this header.
 * checkEvent checks the envelope, then the fields listed for the named event, then the AppState
 * state name, and returns the first problem as text. Keys that the tables do not list are never
 * reported, so it checks only for what is missing or mistyped.
 */
#pragma once
// The published event-monitoring protocol and guide-log format, as their documentation lists
// them: each event's fields with their JSON types, the results of the methods, the guide-log
// column line. Tests check what the server sends and what the log holds against this table; it is
// written from the documentation, not from our output.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace orrinel::test::protocol {

// JSON kinds as hasType tells them apart; ArrayOrNull is for results that may be a JSON null
// instead of an array, such as get_lock_position.
enum class Type { Number, String, Bool, Array, Object, ArrayOrNull };

// One expected key of an event; the name is compared case-sensitively, so "dir" and "Dir" are
// different fields.
struct Field {
    // Points at a string literal and is turned into a key through QLatin1String, so it must stay
    // plain ASCII.
    const char* name;
    Type type;
    // Only allows the key to be absent; a key that is present must still have the listed type.
    bool optional = false; // sent only in some cases (an AO step, a limited pulse, an error)
};

// Every event carries these.
inline const std::vector<Field> kEnvelope = {
    {"Event", Type::String}, {"Timestamp", Type::Number}, {"Host", Type::String}, {"Inst", Type::Number}};

// The map is built once, on the first call, and later calls return the same object; an event
// listed with no fields, such as "StartGuiding", passes on its envelope alone.
inline const std::map<QString, std::vector<Field>>& events() {
    static const std::map<QString, std::vector<Field>> table = {
        {"Version",
         {{"PHDVersion", Type::String},
          {"PHDSubver", Type::String},
          {"OverlapSupport", Type::Bool},
          {"MsgVersion", Type::Number}}},
        {"AppState", {{"State", Type::String}}},
        {"LockPositionSet", {{"X", Type::Number}, {"Y", Type::Number}}},
        {"StarSelected", {{"X", Type::Number}, {"Y", Type::Number}}},
        {"LoopingExposures", {{"Frame", Type::Number}}},
        {"LoopingExposuresStopped", {}},
        {"StartCalibration", {{"Mount", Type::String}}},
        {"Calibrating",
         {{"Mount", Type::String},
          {"dir", Type::String},
          {"dist", Type::Number},
          {"dx", Type::Number},
          {"dy", Type::Number},
          {"pos", Type::Array},
          {"step", Type::Number},
          {"State", Type::String}}},
        {"CalibrationComplete", {{"Mount", Type::String}}},
        {"CalibrationFailed", {{"Reason", Type::String}}},
        {"StartGuiding", {}},
        {"GuideStep",
         {{"Frame", Type::Number},
          {"Time", Type::Number},
          {"Mount", Type::String},
          {"dx", Type::Number},
          {"dy", Type::Number},
          {"RADistanceRaw", Type::Number},
          {"DECDistanceRaw", Type::Number},
          {"RADistanceGuide", Type::Number},
          {"DECDistanceGuide", Type::Number},
          {"RADuration", Type::Number},
          {"RADirection", Type::String},
          {"DECDuration", Type::Number},
          {"DECDirection", Type::String},
          {"XStep", Type::Number, true},
          {"YStep", Type::Number, true},
          {"StarMass", Type::Number},
          {"SNR", Type::Number},
          {"HFD", Type::Number},
          {"AvgDist", Type::Number},
          {"RALimited", Type::Bool, true},
          {"DecLimited", Type::Bool, true},
          {"ErrorCode", Type::Number, true}}},
        {"StarLost",
         {{"Frame", Type::Number},
          {"Time", Type::Number},
          {"StarMass", Type::Number},
          {"SNR", Type::Number},
          {"AvgDist", Type::Number},
          {"ErrorCode", Type::Number},
          {"Status", Type::String}}},
        {"GuidingDithered", {{"dx", Type::Number}, {"dy", Type::Number}}},
        {"SettleBegin", {}},
        {"Settling",
         {{"Distance", Type::Number},
          {"Time", Type::Number},
          {"SettleTime", Type::Number},
          {"StarLocked", Type::Bool}}},
        {"SettleDone",
         {{"Status", Type::Number},
          {"Error", Type::String, true},
          {"TotalFrames", Type::Number},
          {"DroppedFrames", Type::Number}}},
        {"Paused", {}},
        {"Resumed", {}},
        {"GuidingStopped", {}},
        {"Alert", {{"Msg", Type::String}, {"Type", Type::String}}},
        {"ConfigurationChange", {}},
    };
    // A reference to the static, so callers never copy the table.
    return table;
}

// The states AppState and get_app_state may report.
inline const QStringList kStates = {"Stopped",  "Selected", "Calibrating", "Guiding",
                                    "LostLock", "Paused",   "Looping"};

// Result types of the methods.
inline const std::map<QString, Type>& methodResults() {
    // Built once like the events table; checkEvent does not use it, so a test looks up a method's
    // name here and passes the result value with the type to hasType.
    static const std::map<QString, Type> table = {
        {"get_app_state", Type::String},
        {"get_connected", Type::Bool},
        {"get_exposure", Type::Number},
        {"get_exposure_durations", Type::Array},
        {"get_lock_position", Type::ArrayOrNull},
        {"get_paused", Type::Bool},
        {"get_calibrated", Type::Bool},
        {"get_pixel_scale", Type::Number},
        {"get_camera_frame_size", Type::Array},
        {"get_current_equipment", Type::Object},
        {"get_guide_output_enabled", Type::Bool},
        {"get_profiles", Type::Array},
        {"get_profile", Type::Object},
        {"get_search_region", Type::Number},
        {"get_dec_guide_mode", Type::String},
        {"get_use_subframes", Type::Bool},
        {"get_calibration_data", Type::Object},
    };
    // Returns the shared static, as events() does.
    return table;
}

// The guiding section's column line and the calibration section's.
inline const QStringList kGuideColumns = {"Frame",
                                          "Time",
                                          "mount",
                                          "dx",
                                          "dy",
                                          "RARawDistance",
                                          "DECRawDistance",
                                          "RAGuideDistance",
                                          "DECGuideDistance",
                                          "RADuration",
                                          "RADirection",
                                          "DECDuration",
                                          "DECDirection",
                                          "XStep",
                                          "YStep",
                                          "StarMass",
                                          "SNR",
                                          "ErrorCode"};
// The calibration section's column line, listed in order.
inline const QStringList kCalibrationColumns = {"Direction", "Step", "dx", "dy", "x", "y", "Dist"};

// A missing key comes back from QJsonObject::value as undefined, which fails every case,
// ArrayOrNull too, because undefined is not null.
inline bool hasType(const QJsonValue& v, Type t) {
    switch (t) {
    case Type::Number:
        // Qt stores every JSON number as a double, so integers such as Frame pass here as well.
        return v.isDouble();
    case Type::String:
        return v.isString();
    case Type::Bool:
        return v.isBool();
    case Type::Array:
        return v.isArray();
    case Type::Object:
        return v.isObject();
    case Type::ArrayOrNull:
        return v.isArray() || v.isNull();
    }
    // Reached only for a value outside the enum's six members; it then counts as a type mismatch.
    return false;
}

// What is wrong with one event ("" when nothing): unknown name, a field missing or of the wrong type.
inline QString checkEvent(const QJsonObject& e) {
    // The envelope comes first, so an object with no "Event" string reports "envelope field Event"
    // rather than an undocumented event with an empty name.
    for (const Field& f : kEnvelope)
        if (!hasType(e.value(QLatin1String(f.name)), f.type))
            return QStringLiteral("envelope field ") + f.name;
    // A string by now, since the envelope loop checked it.
    const QString name = e.value("Event").toString();
    const auto it = events().find(name);
    // For example an event named "Foo" gives "undocumented event Foo".
    if (it == events().end()) return QStringLiteral("undocumented event ") + name;
    for (const Field& f : it->second) {
        const QJsonValue v = e.value(QLatin1String(f.name));
        // Skips an optional field only when it is absent: "RALimited": 1 in a GuideStep still
        // fails and comes back as "GuideStep.RALimited".
        if (v.isUndefined() && f.optional) continue;
        if (!hasType(v, f.type)) return name + QStringLiteral(".") + f.name;
    }
    // The table has already checked that State is a string; this also requires it to be one of the
    // seven names in kStates.
    if (name == "AppState" && !kStates.contains(e.value("State").toString()))
        return QStringLiteral("AppState.State");
    // An empty string means nothing was wrong; callers test it with isEmpty.
    return QString();
}

} // namespace orrinel::test::protocol
