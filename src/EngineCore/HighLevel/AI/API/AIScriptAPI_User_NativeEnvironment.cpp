// The native callbacks on user environment variables: read by name and by position, saved
// and loaded one at a time through the host, and set for the game's current user. The user
// callbacks refuse a remote user; the application ones do nothing (or give "") without a
// current user. A name that gives no text is the empty name.
#include <cstring>

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

using NativeCallback::Arguments;

bool NativeCallback::StoreEnvironmentValue(AIVariable &variable, const QelX::AIVariable &value)
{
    switch (value.type)
    {
    case QelX::AIVariable::kTypeString:
    {
        const char *text = value.ToString();
        variable.SetStringCharacters(text, u32(std::strlen(text)));
        return true;
    }
    case QelX::AIVariable::kTypeBoolean:
        variable.SetType(AIVariable::kTypeBoolean);
        variable.boolean = value.booleanValue ? 1 : 0;
        return true;
    case QelX::AIVariable::kTypeNumber:
        variable.SetType(AIVariable::kTypeNumber);
        variable.number = value.numberValue;
        return true;
    default:
        return false;
    }
}

int NativeCallback::EnvironmentValue(QelX::AIVariable &result, const AIVariable *variable)
{
    if (!variable ||
        (variable->type != AIVariable::kTypeNumber && variable->type != AIVariable::kTypeString &&
         variable->type != AIVariable::kTypeBoolean))
        return Nil(result);
    NativeResultFromAIVariable(result, *variable);
    return 1;
}

namespace
{
GamePlayer *LocalUserAt(const Arguments &a)
{
    GamePlayer *user = a.Handle<GamePlayer>(0, kAIHandleUser);
    return user && !user->IsRemote() ? user : nullptr;
}

GamePlayer *CurrentUser()
{
    Game *game = GameContext::Get().GetCurrentGame();
    return game ? game->GetCurrentPlayer() : nullptr;
}

// The name argument at the index, as a view of the caller's text.
const String &NameAt(const Arguments &a, u32 index, String &view)
{
    const char *text = a.Text(index);
    return String::Borrow(view, text ? text : "");
}

// The name of the user's variable at the index argument; "" without a user or past the count.
int VariableNameAt(QelX::AIVariable &result, const GamePlayer *user, u32 index)
{
    return user && index < user->GetEnvironmentVariableCount()
               ? NativeCallback::Text(result, user->GetEnvironmentVariableNameAt(index))
               : NativeCallback::Text(result, "");
}

// Numbers, strings and booleans; nil for any other type, as for an absent name.
int UserGetEnvironmentVariable(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = LocalUserAt(a);
    String name;
    return NativeCallback::EnvironmentValue(
        results[0], user ? user->FindEnvironmentVariable(NameAt(a, 1, name)) : nullptr);
}

int UserGetEnvironmentVariableNameAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return VariableNameAt(results[0], LocalUserAt(a), a.Unsigned(1));
}

// The save or load of one variable through the host's environment service: its answer.
template <bool (GamePlayer::*service)(const String &)>
int UserVariableService(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = LocalUserAt(a);
    String name;
    return NativeCallback::Boolean(results[0], user && (user->*service)(String(NameAt(a, 1, name))));
}

// A new name is added as nil first; a value other than a number, string or boolean leaves
// it so, with a warning.
int ApplicationSetCurrentUserEnvironmentVariable(int count, const QelX::AIVariable *arguments,
                                                 QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    GamePlayer *user = CurrentUser();
    String name;
    AIVariable *variable = user ? user->GetEnvironmentVariable(NameAt(a, 0, name)) : nullptr;
    if (variable && !NativeCallback::StoreEnvironmentValue(*variable, a.At(1)))
        Log::Warning(kLogScripting, "application.setCurrentUserEnvironmentVariable : invalid variable type.");
    return 0;
}

int ApplicationGetCurrentUserEnvironmentVariableNameAt(int count, const QelX::AIVariable *arguments,
                                                       QelX::AIVariable *results)
{
    return VariableNameAt(results[0], CurrentUser(), Arguments(count, arguments).Unsigned(0));
}

const NativeCallback::Registration kEnvironmentVariableRegistrations[] = {
    {kNativeAPI_user_getEnvironmentVariable, UserGetEnvironmentVariable},
    {kNativeAPI_user_getEnvironmentVariableNameAt, UserGetEnvironmentVariableNameAt},
    {kNativeAPI_user_saveEnvironmentVariable, UserVariableService<&GamePlayer::SaveEnvironmentVariable>},
    {kNativeAPI_user_loadEnvironmentVariable, UserVariableService<&GamePlayer::LoadEnvironmentVariable>},
    {kNativeAPI_application_setCurrentUserEnvironmentVariable, ApplicationSetCurrentUserEnvironmentVariable},
    {kNativeAPI_application_getCurrentUserEnvironmentVariableNameAt,
     ApplicationGetCurrentUserEnvironmentVariableNameAt},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetEnvironmentVariableRegistrations()
{
    return {kEnvironmentVariableRegistrations,
            sizeof(kEnvironmentVariableRegistrations) / sizeof(kEnvironmentVariableRegistrations[0])};
}
