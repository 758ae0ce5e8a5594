// The native callbacks of the hud package that push a typed argument into the command an
// action is being given, turn a component, style a list (scroll bar colours, column
// alignment and width, text direction, encoding and case) and key a Movie's colour. Each does
// what its script function of the same name does, with the same units and limits, and gives
// no result. A handle that names nothing (or an object of another kind) changes nothing.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::HUD;
using namespace HUDNative;

namespace
{
// The stream reference of the object that a handle value names; the null reference for a
// handle of 0, past the table, without object or of a kind a stream cannot refer to.
HUDHandle ReferenceOfHandle(const QelX::AIVariable &value)
{
    const AIEngine *engine = NativeCallback::GetEngine();
    return ReferenceOf(engine ? engine->GetHandles().GetEntry(value.handleValue) : nullptr);
}

// A number, string or boolean as itself; a handle as the reference of its object; nil and
// every other type as the null reference. Outside an open command the action logs and
// writes nothing.
int HUDPushActionCommandArgument(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDAction *action = ActionAt(a, 0);
    if (!action)
        return 0;
    const QelX::AIVariable &value = a.At(1);
    switch (value.type)
    {
    case QelX::AIVariable::kTypeNumber:
        action->PushNumberArgument(value.ToNumber());
        break;
    case QelX::AIVariable::kTypeString:
        action->PushStringArgument(value.ToString());
        break;
    case QelX::AIVariable::kTypeBoolean:
        action->PushBooleanArgument(value.booleanValue != 0);
        break;
    case QelX::AIVariable::kTypeHandle:
        action->PushHandleArgument(ReferenceOfHandle(value));
        break;
    default:
        action->PushHandleArgument(HUDHandle());
        break;
    }
    return 0;
}

// Degrees, stored as radians within one turn and keeping the angle's sign.
int HUDSetComponentRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->rotation = RotationToHUD(a.Number(1));
    return 0;
}

// One of the scroll bar's colours from four channels 0 to 255, each its low 8 bits.
template <u32 slot>
int HUDSetListScrollBarColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->listScrollBarColors[slot] = PackColor(a.Number(1), a.Number(2), a.Number(3), a.Number(4));
    return 0;
}

// (hComponent, nColumn, kHAlignment, kVAlignment): each alignment its low 8 bits; a column
// at or past the count changes nothing.
int HUDSetListColumnTextAlignmentAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
    {
        const u32 column = a.Unsigned(1);
        component->SetListColumnTextHAlignmentAt(column, u8(a.Unsigned(2)));
        component->SetListColumnTextVAlignmentAt(column, u8(a.Unsigned(3)));
    }
    return 0;
}

// (hComponent, nColumn, nWidth): percent of the list's width, stored as a fraction; a column
// at or past the count changes nothing.
int HUDSetListColumnWidthAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->SetListColumnWidthAt(a.Unsigned(1), MetricToHUD(a.Number(2)));
    return 0;
}

// (hComponent, nRed, nGreen, nBlue, nTolerance) on a Movie with a movie only.
int HUDSetMovieTransparentColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    const HUDElement *component = ComponentAt(a);
    MOVMovie *movie =
        component && component->GetType() == kHUDComponentMovie ? component->GetMovie() : nullptr;
    if (movie)
        SetMovieColorKey(movie, a.Number(1), a.Number(2), a.Number(3), a.Signed(4));
    return 0;
}

const NativeCallback::Registration kSettingRegistrations[] = {
    {kNativeAPI_hud_pushActionCommandArgument, HUDPushActionCommandArgument},
    {kNativeAPI_hud_setComponentRotation, HUDSetComponentRotation},
    {kNativeAPI_hud_setListScrollBarBackgroundColor, HUDSetListScrollBarColor<kScrollBarTrack>},
    {kNativeAPI_hud_setListScrollBarForegroundColor, HUDSetListScrollBarColor<kScrollBarThumb>},
    {kNativeAPI_hud_setListScrollBarArrowColor, HUDSetListScrollBarColor<kScrollBarArrows>},
    {kNativeAPI_hud_setListColumnTextAlignmentAt, HUDSetListColumnTextAlignmentAt},
    {kNativeAPI_hud_setListColumnWidthAt, HUDSetListColumnWidthAt},
    {kNativeAPI_hud_setListTextDirection, HUDSetByte<&HUDElement::textDirection>},
    {kNativeAPI_hud_setListTextEncoding, HUDSetByte<&HUDElement::textEncoding>},
    {kNativeAPI_hud_setListTextCase, HUDSetByte<&HUDElement::textCase>},
    {kNativeAPI_hud_setMovieTransparentColor, HUDSetMovieTransparentColor},
};
} // namespace

NativeCallback::RegistrationList HUDNative::GetSettingRegistrations()
{
    return {kSettingRegistrations, sizeof(kSettingRegistrations) / sizeof(kSettingRegistrations[0])};
}
