// The native callbacks of the hud package that read and change what every component has,
// whatever its kind: kind, z order, container, origin, position, size, rotation, opacity,
// visibility, activity, colours, fill, blend and shape settings, background image mapping,
// behaviour flags, event handler actions, tag and screen-space points. Each gives what its
// script function of the same name gives, with the same units and engine operations. A
// component handle that names no component (also one of another kind) gives the neutral
// result and changes nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::HUD;
using namespace HUDNative;

namespace
{
// The kind and the z order give nil for a bad handle.
int HUDGetComponentType(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Nil lets a script tell a bad handle from a component whose kind is 0; most getters further
    // down return a plain number that looks like a stored value.
    const HUDElement *component = ComponentAt(count, arguments);
    return component ? NativeCallback::Number(results[0], f32(component->GetType()))
                     : NativeCallback::Nil(results[0]);
}

// Not an instance of HUDGetByte because of its result for a bad handle: that template would give
// 0, which could also be a real z order.
int HUDGetComponentZOrder(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    return component ? NativeCallback::Number(results[0], f32(component->zOrder))
                     : NativeCallback::Nil(results[0]);
}

// A byte field as a number; 0 for a bad handle.
template <u8 HUDElement::*field>
int HUDGetByte(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // A stored 0 and a bad handle look the same to the script here, for example for the opacity.
    // The conversion loses nothing, since f32 holds the numbers 0 to 255 exactly.
    return NativeCallback::Number(results[0], component ? f32(component->*field) : 0.0f);
}

// The byte through the component's own setter, which applies its rules (re-sorting, focus).
template <void (HUDElement::*set)(u8)>
int HUDSetByteThrough(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The argument list is wrapped once and kept, because both the handle at 0 and the value at 1
    // are read from it. The getters need the handle alone and use the overload for the raw list.
    const Arguments a(count, arguments);
    // The cast keeps the low 8 bits and does not clamp: 255 stays 255, 256 becomes 0 and 300
    // becomes 44 before the setter sees it.
    if (HUDElement *component = ComponentAt(a))
        (component->*set)(u8(a.Unsigned(1)));
    return 0;
}

// For visible and active. Both are read back as bits of flags through HUDIsFlagSet, but writing
// them with HUDSetFlag would change the bit and skip whatever else the component's setter does.
template <void (HUDElement::*set)(bool)>
int HUDSetBooleanThrough(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        (component->*set)(a.Boolean(1));
    return 0;
}

int HUDGetComponentContainer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // A bad handle and a component whose GetParent gives null end the same way: a null object goes
    // to Handle, so the script cannot tell the two cases apart.
    return NativeCallback::Handle(results[0], kAIHandleHUDComponent,
                                  component ? component->GetParent() : nullptr);
}

// A nil or bad container does not take the component back to the root.
int HUDSetComponentContainer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    // The container is looked up like the component, so a handle of another kind, such as an
    // action, also comes out null here.
    HUDElement *container = ComponentAt(a, 1);
    // The && order keeps MoveIntoContainer from being called with a null pointer. False therefore
    // means a bad component, a bad container or a move that MoveIntoContainer itself turned down;
    // true comes from that call alone.
    return NativeCallback::Boolean(results[0],
                                   component && container && MoveIntoContainer(component, container));
}

// 50, 50 for a bad handle.
int HUDGetComponentPosition(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // The fallback is in the HUD's stored units, not in the script's, and takes the same
    // conversion as a real position: a stored 0 becomes 50, the middle. Putting 50 here would
    // convert it a second time.
    const Vector2 position = component ? component->position : Vector2{0.0f, 0.0f};
    return Pair(results, PositionFromHUD(position.x), PositionFromHUD(position.y));
}

int HUDSetComponentPosition(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Both coordinates are replaced together. A script that wants to move a component along x
    // alone has to read the position first and pass the old y back.
    if (HUDElement *component = ComponentAt(a))
        component->position = Vector2{PositionToHUD(a.Number(1)), PositionToHUD(a.Number(2))};
    return 0;
}

int HUDGetComponentSize(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // As with the position, the fallback is a stored value that still goes through SizeFromHUD
    // below, so both cases share one return.
    const Vector2 size = component ? component->size : Vector2{0.0f, 0.0f};
    return Pair(results, SizeFromHUD(size.x), SizeFromHUD(size.y));
}

int HUDSetComponentSize(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The size goes through SetSize, while the position above is written straight into its field.
    // Assigning the size field here instead would bypass the component's own handling of a new
    // size.
    if (HUDElement *component = ComponentAt(a))
        component->SetSize(Vector2{SizeToHUD(a.Number(1)), SizeToHUD(a.Number(2))});
    return 0;
}

// An angle field in degrees; `neutral` for a bad handle (the ellipse's maximum reads as the
// full turn).
template <f32 HUDElement::*field, int neutral>
int HUDGetAngle(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // The neutral value is already in degrees and skips AngleFromHUD, so 360 comes out as 360. It
    // is an int parameter because floating-point template arguments need C++20; the cast makes
    // both branches f32.
    return NativeCallback::Number(results[0], component ? AngleFromHUD(component->*field) : f32(neutral));
}

// Degrees, not wrapped.
template <f32 HUDElement::*field>
int HUDSetAngle(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Used for the two ellipse angles; the table below registers the rotation for reading only.
    // Since nothing is wrapped, 450 is converted as 450 and not as 90, and the minimum may be set
    // above the maximum.
    if (HUDElement *component = ComponentAt(a))
        component->*field = AngleToHUD(a.Number(1));
    return 0;
}

template <u32 bit> int HUDIsFlagSet(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // The && turns the masked word into a plain true or false whatever the position of the bit:
    // flags 0x14 with bit 0x10 leave 0x10, which counts as true. A bad handle gives false without
    // touching flags.
    return NativeCallback::Boolean(results[0], component && (component->flags & bit));
}

template <u32 bit> int HUDSetFlag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The other bits stay as they are: flags 0101 with bit 0010 become 0111 for true and stay 0101
    // for false. Nothing else is told of the change, so a flag that other state depends on needs
    // its own callback, as the aspect flag below has.
    if (HUDElement *component = ComponentAt(a))
        component->flags = a.Boolean(1) ? component->flags | bit : component->flags & ~bit;
    return 0;
}

// The text layout depends on the aspect flag, so it is rebuilt, and only on a change.
int HUDSetComponentAspectInvariant(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    // The null test has to come first, as the second half reads flags. Comparing the masked bit
    // with 0 makes it a bool; without that, a bit such as 4 would not equal true and an unchanged
    // flag would look changed.
    if (!component || a.Boolean(1) == ((component->flags & kHUDFlagAspectInvariant) != 0))
        return 0;
    // Past the test above the flag is known to differ from the requested value, so flipping it
    // gives exactly that value. Without the early return, asking twice for true would switch the
    // flag off again.
    component->flags ^= kHUDFlagAspectInvariant;
    // Comes after the flip, so that a layout built from here on is based on the new flag.
    component->InvalidateTextLayout();
    return 0;
}

int HUDGetComponentBackgroundImageName(int count, const QelX::AIVariable *arguments,
                                       QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // A component without a background image gives a null texture and ends up with the same empty
    // name as a bad handle. The tag getter differs: it gives nil when there is nothing to name.
    const GFXTexture *texture = component ? component->GetBackgroundImage() : nullptr;
    return NativeCallback::Text(results[0], texture ? texture->GetName().GetBuffer() : "");
}

int HUDGetComponentShapeRoundRectangleCornerRadius(int count, const QelX::AIVariable *arguments,
                                                   QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // The read uses the general percent conversion, while the setter below goes through
    // CornerRadiusToHUD. Changing the stored unit of the radius means changing both sides
    // together.
    return NativeCallback::Number(results[0], component ? MetricFromHUD(component->cornerRadius) : 0.0f);
}

int HUDSetComponentShapeRoundRectangleCornerRadius(int count, const QelX::AIVariable *arguments,
                                                   QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The number is cut to its low 8 bits before the conversion, so 300 sets the same radius as
    // 44. Unlike the plain byte fields, the field holds the converted radius and not the byte.
    if (HUDElement *component = ComponentAt(a))
        component->cornerRadius = CornerRadiusToHUD(u8(a.Unsigned(1)));
    return 0;
}

int HUDSetComponentOpacityWaveModifier(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The first value after the handle is cut to a byte; the next four are handed over as the
    // script gave them, with no percent or degree conversion. SetOpacityWaveModifier takes the
    // five values in one call, so one of them cannot be changed alone.
    if (HUDElement *component = ComponentAt(a))
        component->SetOpacityWaveModifier(u8(a.Unsigned(1)), a.Number(2), a.Number(3), a.Number(4),
                                          a.Number(5));
    return 0;
}

// The two numbers as stored; 1, 1 for a bad handle (the offset's too).
template <Vector2 HUDElement::*field>
int HUDGetVector(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    const Vector2 value = component ? component->*field : Vector2{1.0f, 1.0f};
    // No unit conversion here or in HUDSetVector, unlike position and size: a script that sets 2
    // and 0.5 reads back 2 and 0.5.
    return Pair(results, value.x, value.y);
}

template <Vector2 HUDElement::*field>
int HUDSetVector(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->*field = Vector2{a.Number(1), a.Number(2)};
    return 0;
}

// 1, 1 (clamp) for a bad handle.
int HUDGetComponentBackgroundImageAddressingMode(int count, const QelX::AIVariable *arguments,
                                                 QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // The modes are bytes that Pair takes as f32, which is exact for 0 to 255. U comes first, in
    // the order in which the setter below reads its arguments.
    return component ? Pair(results, component->addressingModeU, component->addressingModeV)
                     : Pair(results, 1.0f, 1.0f);
}

int HUDSetComponentBackgroundImageAddressingMode(int count, const QelX::AIVariable *arguments,
                                                 QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
    {
        // U and V have separate modes and both are overwritten, so a script that changes one has
        // to pass the other's present value too. The numbers are stored as given, apart from the
        // cut to 8 bits.
        component->addressingModeU = u8(a.Unsigned(1));
        component->addressingModeV = u8(a.Unsigned(2));
    }
    return 0;
}

// (hComponent, kEventType, hAction): an action that does not resolve clears the slot; a
// number outside 1 to 8 names no slot.
int HUDAddComponentEventHandler(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    // The -1 stands both for a bad component and for an event number without a slot. The single
    // test below therefore protects the pointer as well as the array index; EventSlot is not asked
    // when there is no component.
    const int slot = component ? EventSlot(a.Unsigned(1)) : -1;
    // The action is looked up inside the call, and a null result is passed on to Set on purpose.
    // The timer's tick action is handled the other way: hud.setTimerOnTickAction keeps the earlier
    // action when the new one is bad.
    if (slot >= 0)
        component->eventActions[slot].Set(ActionAt(a, 2));
    return 0;
}

int HUDRemoveComponentEventHandler(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    const int slot = component ? EventSlot(a.Unsigned(1)) : -1;
    // Leaves the slot as adding a handler with a nil action would; any third argument is ignored.
    // A slot holds one action, so there is no need to say which one to remove.
    if (slot >= 0)
        component->eventActions[slot].Clear();
    return 0;
}

// A copy of the tag, "" for an empty one; nil for an untagged component.
int HUDGetComponentTag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // The tree keeps the tags, so the component's tree is asked for the name. The tree pointer is
    // used unchecked: a component reached through a handle has to belong to a tree.
    const char *tag = component ? component->GetTree()->GetComponentTag(component) : nullptr;
    // The test is on the pointer and not on the text, which is what keeps an empty tag ("") apart
    // from no tag at all (nil).
    return tag ? NativeCallback::Text(results[0], tag) : NativeCallback::Nil(results[0]);
}

int HUDGetContainerChildCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    // A component without children and a bad handle both give 0.
    return NativeCallback::Number(results[0], component ? f32(component->GetChildCount()) : 0.0f);
}

// The points of a component's box, in the box's own -1 to 1 space.
struct Anchor
{
    // Static members have a fixed address, which HUDGetScreenSpacePoint needs: its anchor is a
    // reference template argument, and that cannot be bound to a temporary or a local variable.
    static constexpr Vector2 kCenter = {0.0f, 0.0f};
    // In this space y grows upward: the bottom corners have y -1 and the top corners y 1, while x
    // runs from -1 at the left to 1 at the right.
    static constexpr Vector2 kBottomLeft = {-1.0f, -1.0f};
    static constexpr Vector2 kTopLeft = {-1.0f, 1.0f};
    static constexpr Vector2 kBottomRight = {1.0f, -1.0f};
    static constexpr Vector2 kTopRight = {1.0f, 1.0f};
};

// The point of the box in percent of the viewport; nil, nil for a bad handle.
template <const Vector2 &anchor>
int HUDGetScreenSpacePoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    if (!component)
    {
        // Both results are written and 2 is returned, so a script that takes two values gets two
        // in either case. Nil is used because any number, 50 included, could be a real point.
        NativeCallback::Nil(results[0]);
        NativeCallback::Nil(results[1]);
        return 2;
    }
    Vector2 point;
    // Fills `point`, which has no value before this call. The inverse aspect ratio is read from
    // the component's own tree, so the result fits the HUD the component is in, whichever user's
    // that is.
    component->ComputeScreenSpacePoint(point, anchor, component->GetTree()->inverseAspectRatio);
    // The same conversion as for positions: a computed point of 0, 0 is returned as 50, 50.
    return Pair(results, PositionFromHUD(point.x), PositionFromHUD(point.y));
}

// The component's position point moves onto the other's point; another tree's component is
// refused by the component itself.
template <void (HUDElement::*match)(HUDElement *)>
int HUDMatchScreenSpacePoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    HUDElement *other = ComponentAt(a, 1);
    // Both handles must resolve, or nothing moves. The template argument picks which point is
    // matched, so the centre and the four corners share this body and its checks.
    if (component && other)
        (component->*match)(other);
    return 0;
}

// Each template instance is an ordinary function of its own, so it can stand in the table like the
// hand-written ones. For a new property, take HUDSetByte or HUDSetFlag when a plain store is
// enough, and a "Through" template when the component has a setter with further effects, as for z
// order, opacity, visible and active.
const NativeCallback::Registration kComponentRegistrations[] = {
    {kNativeAPI_hud_getComponentType, HUDGetComponentType},
    {kNativeAPI_hud_setComponentZOrder, HUDSetByteThrough<&HUDElement::SetZOrder>},
    {kNativeAPI_hud_getComponentZOrder, HUDGetComponentZOrder},
    {kNativeAPI_hud_setComponentContainer, HUDSetComponentContainer},
    {kNativeAPI_hud_getComponentContainer, HUDGetComponentContainer},
    {kNativeAPI_hud_setComponentOrigin, HUDSetByte<&HUDElement::origin>},
    {kNativeAPI_hud_getComponentOrigin, HUDGetByte<&HUDElement::origin>},
    {kNativeAPI_hud_setComponentPosition, HUDSetComponentPosition},
    {kNativeAPI_hud_getComponentPosition, HUDGetComponentPosition},
    {kNativeAPI_hud_setComponentSize, HUDSetComponentSize},
    {kNativeAPI_hud_getComponentSize, HUDGetComponentSize},
    {kNativeAPI_hud_getComponentRotation, HUDGetAngle<&HUDElement::rotation, 0>},
    {kNativeAPI_hud_setComponentOpacity, HUDSetByteThrough<&HUDElement::SetOpacity>},
    {kNativeAPI_hud_getComponentOpacity, HUDGetByte<&HUDElement::opacity>},
    {kNativeAPI_hud_setComponentVisible, HUDSetBooleanThrough<&HUDElement::SetVisible>},
    {kNativeAPI_hud_setComponentActive, HUDSetBooleanThrough<&HUDElement::SetActive>},
    {kNativeAPI_hud_getComponentBackgroundImageName, HUDGetComponentBackgroundImageName},
    {kNativeAPI_hud_setComponentBackgroundColor, HUDSetColor<&HUDElement::backgroundColor>},
    {kNativeAPI_hud_getComponentBackgroundColor, HUDGetColor<&HUDElement::backgroundColor>},
    {kNativeAPI_hud_setComponentForegroundColor, HUDSetColor<&HUDElement::foregroundColor>},
    {kNativeAPI_hud_getComponentForegroundColor, HUDGetColor<&HUDElement::foregroundColor>},
    {kNativeAPI_hud_setComponentBorderColor, HUDSetColor<&HUDElement::borderColor>},
    {kNativeAPI_hud_getComponentBorderColor, HUDGetColor<&HUDElement::borderColor>},
    {kNativeAPI_hud_setComponentFillMode, HUDSetByte<&HUDElement::fillMode>},
    {kNativeAPI_hud_getComponentFillMode, HUDGetByte<&HUDElement::fillMode>},
    {kNativeAPI_hud_setComponentBlendMode, HUDSetByte<&HUDElement::blendMode>},
    {kNativeAPI_hud_getComponentBlendMode, HUDGetByte<&HUDElement::blendMode>},
    {kNativeAPI_hud_setComponentShapeType, HUDSetByte<&HUDElement::shapeType>},
    {kNativeAPI_hud_getComponentShapeType, HUDGetByte<&HUDElement::shapeType>},
    {kNativeAPI_hud_setComponentShapeRoundRectangleCornerRadius,
     HUDSetComponentShapeRoundRectangleCornerRadius},
    {kNativeAPI_hud_getComponentShapeRoundRectangleCornerRadius,
     HUDGetComponentShapeRoundRectangleCornerRadius},
    {kNativeAPI_hud_setComponentOpacityWaveModifier, HUDSetComponentOpacityWaveModifier},
    {kNativeAPI_hud_setComponentAspectInvariant, HUDSetComponentAspectInvariant},
    {kNativeAPI_hud_setComponentIgnoredByMouse, HUDSetFlag<kHUDFlagIgnoredByMouse>},
    {kNativeAPI_hud_setComponentAdjustedToNearestPixels, HUDSetFlag<kHUDFlagPixelAdjusted>},
    {kNativeAPI_hud_addComponentEventHandler, HUDAddComponentEventHandler},
    {kNativeAPI_hud_removeComponentEventHandler, HUDRemoveComponentEventHandler},
    {kNativeAPI_hud_getComponentScreenSpaceCenter, HUDGetScreenSpacePoint<Anchor::kCenter>},
    {kNativeAPI_hud_getComponentScreenSpaceBottomLeftCorner, HUDGetScreenSpacePoint<Anchor::kBottomLeft>},
    {kNativeAPI_hud_getComponentScreenSpaceTopLeftCorner, HUDGetScreenSpacePoint<Anchor::kTopLeft>},
    {kNativeAPI_hud_getComponentScreenSpaceBottomRightCorner, HUDGetScreenSpacePoint<Anchor::kBottomRight>},
    {kNativeAPI_hud_getComponentScreenSpaceTopRightCorner, HUDGetScreenSpacePoint<Anchor::kTopRight>},
    {kNativeAPI_hud_matchComponentScreenSpaceCenter,
     HUDMatchScreenSpacePoint<&HUDElement::MatchScreenSpaceCenter>},
    {kNativeAPI_hud_matchComponentScreenSpaceBottomLeftCorner,
     HUDMatchScreenSpacePoint<&HUDElement::MatchScreenSpaceBottomLeftCorner>},
    {kNativeAPI_hud_matchComponentScreenSpaceTopLeftCorner,
     HUDMatchScreenSpacePoint<&HUDElement::MatchScreenSpaceTopLeftCorner>},
    {kNativeAPI_hud_matchComponentScreenSpaceBottomRightCorner,
     HUDMatchScreenSpacePoint<&HUDElement::MatchScreenSpaceBottomRightCorner>},
    {kNativeAPI_hud_matchComponentScreenSpaceTopRightCorner,
     HUDMatchScreenSpacePoint<&HUDElement::MatchScreenSpaceTopRightCorner>},
    {kNativeAPI_hud_setComponentBackgroundImageUVOffset, HUDSetVector<&HUDElement::backgroundUVOffset>},
    {kNativeAPI_hud_getComponentBackgroundImageUVOffset, HUDGetVector<&HUDElement::backgroundUVOffset>},
    {kNativeAPI_hud_setComponentBackgroundImageUVScale, HUDSetVector<&HUDElement::backgroundUVScale>},
    {kNativeAPI_hud_getComponentBackgroundImageUVScale, HUDGetVector<&HUDElement::backgroundUVScale>},
    {kNativeAPI_hud_setComponentBackgroundImageAddressingMode, HUDSetComponentBackgroundImageAddressingMode},
    {kNativeAPI_hud_getComponentBackgroundImageAddressingMode, HUDGetComponentBackgroundImageAddressingMode},
    {kNativeAPI_hud_isComponentVisible, HUDIsFlagSet<kHUDFlagVisible>},
    {kNativeAPI_hud_isComponentActive, HUDIsFlagSet<kHUDFlagActive>},
    {kNativeAPI_hud_getComponentTag, HUDGetComponentTag},
    {kNativeAPI_hud_setComponentShapeEllipseMinAngle, HUDSetAngle<&HUDElement::ellipseMinAngle>},
    {kNativeAPI_hud_getComponentShapeEllipseMinAngle, HUDGetAngle<&HUDElement::ellipseMinAngle, 0>},
    {kNativeAPI_hud_setComponentShapeEllipseMaxAngle, HUDSetAngle<&HUDElement::ellipseMaxAngle>},
    {kNativeAPI_hud_getComponentShapeEllipseMaxAngle, HUDGetAngle<&HUDElement::ellipseMaxAngle, 360>},
    {kNativeAPI_hud_getContainerChildCount, HUDGetContainerChildCount},
};
} // namespace

NativeCallback::RegistrationList HUDNative::GetComponentRegistrations()
{
    // The list refers to the table, which has static storage and so outlives the call. The count
    // is worked out from the array's size, so an added entry is included without a number to
    // update.
    return {kComponentRegistrations, sizeof(kComponentRegistrations) / sizeof(kComponentRegistrations[0])};
}
