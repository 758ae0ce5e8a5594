// HUDAction: the object references of handle arguments, made when a command is built and
// checked against the live objects when it is read.
#include <cstdint>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace
{
// Turns pointers to HUD and game objects into handles of kind, address and check number, and later
// turns such handles back into pointers. The From functions share MakeHandle and supply a serial
// or an ID as the check. ResolveHandle matches HUD kinds in the owner tree and passes objects and
// users to ResolveGameHandle, which asks the game hooks. Making and resolving must agree on the
// check number of a kind, or its handles no longer resolve.
HUDHandle MakeHandle(u8 kind, const void *object, u64 check)
{
    // A null object leaves the handle with its default members, whatever kind was asked for.
    HUDHandle handle;
    if (object)
    {
        handle.kind = kind;
        handle.address = static_cast<u64>(reinterpret_cast<uintptr_t>(object));
        handle.check = check;
    }
    return handle;
}

} // namespace

HUDHandle HUDHandle::FromComponent(const HUDElement *component)
{
    return MakeHandle(kHUDHandleComponent, component, component ? component->GetSerial() : 0);
}

HUDHandle HUDHandle::FromTimer(const HUDTimer *timer)
{
    return MakeHandle(kHUDHandleTimer, timer, timer ? timer->GetSerial() : 0);
}

HUDHandle HUDHandle::FromAction(const HUDAction *action)
{
    return MakeHandle(kHUDHandleAction, action, action ? action->GetSerial() : 0);
}

HUDHandle HUDHandle::FromObject(const Object *object)
{
    return MakeHandle(kHUDHandleObject, object, object ? object->GetID() : 0);
}

HUDHandle HUDHandle::FromUser(const GamePlayer *user)
{
    AIGameHooks *game = AIContext::Get().game;
    return MakeHandle(kHUDHandleUser, user, user && game ? game->GetUserID(user) : 0);
}

void *HUDAction::ResolveHandle(const HUDHandle &handle, u8 kind) const
{
    // The caller names the kind it expects, so a timer handle read where a component is wanted
    // gives null, not a pointer of the wrong type. ResolveGameHandle relies on the owner test made
    // here.
    if (handle.kind == kHUDHandleNone || handle.kind != kind || !owner)
        return nullptr;
    // HUD objects are matched, address and serial, against the tree's index of its live
    // objects: nothing is read through an address that may be stale.
    switch (kind)
    {
    case kHUDHandleComponent:
        return owner->MatchComponent(handle.address, handle.check);
    case kHUDHandleTimer:
        return owner->MatchTimer(handle.address, handle.check);
    case kHUDHandleAction:
        return owner->MatchAction(handle.address, handle.check);
    case kHUDHandleObject:
    case kHUDHandleUser:
        return ResolveGameHandle(handle);
    default:
        return nullptr;
    }
}

__attribute__((noinline)) void *HUDAction::ResolveGameHandle(const HUDHandle &handle) const
{
    GamePlayer *user = owner->ownerUser;
    HUDGameHooks *game = RenderingContext::Get().game;
    AIGameHooks *users = AIContext::Get().game;
    // The check has 64 bits but the lookups take 32; without the range test 0x100000005 would be
    // cut to 5 and find another object.
    if (!user || !game || !users || handle.check > 0xFFFFFFFFull)
        return nullptr;
    if (handle.kind == kHUDHandleObject)
        return game->FindUserObject(user, static_cast<u32>(handle.check), handle.address);
    GamePlayer *found = game->FindUser(user, static_cast<u32>(handle.check));
    // The ID alone is not enough: a user found under the same ID but at another address gives
    // null.
    if (found && users->GetUserID(found) == handle.check &&
        static_cast<u64>(reinterpret_cast<uintptr_t>(found)) == handle.address)
        return found;
    return nullptr;
}
