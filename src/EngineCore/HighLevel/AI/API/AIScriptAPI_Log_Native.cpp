// The native callbacks of the log package: one line of all the arguments, built by the
// package's one line builder from the plug-in's values, on the scripting channel.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstring>

using AIScriptAPI::LogPackage::LineArgument;

namespace
{
// The plug-in value at the index of the call's arguments.
LineArgument ReadNativeArgument(const void *context, u32 index)
{
    const QelX::AIVariable &value = static_cast<const QelX::AIVariable *>(context)[index];
    LineArgument argument;
    switch (value.type)
    {
    case QelX::AIVariable::kTypeNil:
        argument.kind = LineArgument::kNil;
        break;
    case QelX::AIVariable::kTypeNumber:
        argument.kind = LineArgument::kNumber;
        argument.number = value.numberValue;
        break;
    case QelX::AIVariable::kTypeString:
        argument.kind = LineArgument::kString;
        // strlen must not be given null, so a null string becomes an empty one first. The kind
        // stays kString, so it does not print as nil.
        argument.text = value.stringValue ? value.stringValue : "";
        argument.length = std::strlen(argument.text);
        break;
    case QelX::AIVariable::kTypeBoolean:
        argument.kind = LineArgument::kBoolean;
        argument.boolean = value.booleanValue != 0;
        break;
    case QelX::AIVariable::kTypeHandle:
    {
        // The kind is set before the lookup, so with no engine or no entry the argument is still a
        // handle, and the line shows a null "%p" for it instead of nil.
        argument.kind = LineArgument::kHandle;
        AIEngine *engine = NativeCallback::GetEngine();
        argument.entry = engine ? engine->GetHandles().GetEntry(value.handleValue) : nullptr;
        break;
    }
    // A type without a case keeps the constructed kind, kOther.
    default:
        break;
    }
    return argument;
}

// Passes the array through as the reader's context, so BuildLine can ask for one index at a time.
// A null array or a count of zero or less becomes a count of 0, which leaves no index to read. The
// check comes before the cast, since -1 as a u32 would be 4294967295.
const char *NativeLine(int count, const QelX::AIVariable *arguments)
{
    return AIScriptAPI::LogPackage::BuildLine(count > 0 && arguments ? u32(count) : 0, ReadNativeArgument,
                                              arguments);
}

// Logs the line at once, because its text lasts only until the next line is built. The script gets
// no results, hence the 0.
int LogMessage(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    Log::Message(kLogScripting, NativeLine(count, arguments));
    return 0;
}

int LogWarning(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    Log::Warning(kLogScripting, NativeLine(count, arguments));
    return 0;
}

int LogError(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    Log::Error(kLogScripting, NativeLine(count, arguments));
    return 0;
}

const NativeCallback::Registration kLogRegistrations[] = {
    {kNativeAPI_log_message, LogMessage},
    {kNativeAPI_log_error, LogError},
    {kNativeAPI_log_warning, LogWarning},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetLogRegistrations()
{
    // The array has static storage, so the pointer in the list stays valid, and the count follows
    // the rows by itself.
    return {kLogRegistrations, sizeof(kLogRegistrations) / sizeof(kLogRegistrations[0])};
}
