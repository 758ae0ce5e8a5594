// The native callbacks of the hud package for the value and media components: a Slider's
// type, range, value and on-changed action, a Progress bar's type and value, a Movie's
// progress, cursor and playback, and the names and handles of pixel and render maps. Each
// gives what its script function of the same name gives, with the same units and limits.
// The rows of one kind (Slider, Progress setters, Movie) give the neutral result for any
// other kind; the others read or write the same fields of any component.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::HUD;
using namespace HUDNative;

namespace
{
// The handle argument when it names a component of that kind.
template <u8 kind> HUDElement *OfKind(const Arguments &a)
{
    HUDElement *component = ComponentAt(a);
    return component && component->GetType() == kind ? component : nullptr;
}

// The low 16 bits of the signed integer at `index`, as a signed value.
s16 Signed16At(const Arguments &a, u32 index)
{
    return s16(u16(u32(a.Signed(index)) & 0xFFFFu));
}

// A byte field of a component of that kind (0 for any: every kind) as a number; 0 for a bad
// handle or another kind.
template <u8 kind, u8 HUDElement::*field>
int HUDGetKindByte(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDElement *component = kind ? OfKind<kind>(a) : ComponentAt(a);
    return NativeCallback::Number(results[0], component ? f32(component->*field) : 0.0f);
}

// The low 8 bits of the unsigned integer after the handle, into a component of that kind.
template <u8 kind, u8 HUDElement::*field>
int HUDSetKindByte(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = OfKind<kind>(a))
        component->*field = u8(a.Unsigned(1));
    return 0;
}

int HUDGetSliderRange(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *slider = OfKind<kHUDComponentSlider>(Arguments(count, arguments));
    if (!slider)
    {
        NativeCallback::Nil(results[0]);
        NativeCallback::Nil(results[1]);
        return 2;
    }
    return Pair(results, f32(slider->sliderMinimum), f32(slider->sliderMaximum));
}

// Neither ordered nor applied to the value again.
int HUDSetSliderRange(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *slider = OfKind<kHUDComponentSlider>(a))
    {
        slider->sliderMinimum = Signed16At(a, 1);
        slider->sliderMaximum = Signed16At(a, 2);
    }
    return 0;
}

int HUDGetSliderValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *slider = OfKind<kHUDComponentSlider>(Arguments(count, arguments));
    return NativeCallback::Number(results[0], slider ? f32(slider->sliderValue) : 0.0f);
}

// Kept in the range; the on-changed action does not run.
int HUDSetSliderValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *slider = OfKind<kHUDComponentSlider>(a))
        slider->sliderValue =
            LimitSliderValue(Signed16At(a, 1), slider->sliderMinimum, slider->sliderMaximum);
    return 0;
}

// Any kind; an action that does not resolve clears the slot.
int HUDSetSliderOnChangedAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->secondKindAction.Set(ActionAt(a, 1));
    return 0;
}

// A new handle on the component's pixel map; nil without one.
int HUDGetPixelMap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(Arguments(count, arguments));
    return NativeCallback::Handle(results[0], kAIHandlePixelMap,
                                  component ? component->GetPixelMap() : nullptr);
}

int HUDGetPixelMapName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(Arguments(count, arguments));
    return ResourceName(results, component ? component->GetPixelMap() : nullptr);
}

int HUDGetRenderMapName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(Arguments(count, arguments));
    return ResourceName(results, component ? component->GetRenderMap() : nullptr);
}

// The movie of a Movie component; null for another kind and a Movie without one.
MOVMovie *MovieOf(int count, const QelX::AIVariable *arguments)
{
    const HUDElement *component = OfKind<kHUDComponentMovie>(Arguments(count, arguments));
    return component ? component->GetMovie() : nullptr;
}

// A movie reading in its unit at the interface: progress x 255, the cursor x 1000 (ms).
template <f32 (MOVMovie::*reading)() const, int scale>
int HUDGetMovieReading(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const MOVMovie *movie = MovieOf(count, arguments);
    return NativeCallback::Number(results[0], movie ? (movie->*reading)() * f32(scale) : 0.0f);
}

// Play clears the paused flag; its result is not passed on.
int HUDPlayMovie(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (MOVMovie *movie = MovieOf(count, arguments))
        movie->Play();
    return 0;
}

template <void (MOVMovie::*control)()>
int HUDControlMovie(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (MOVMovie *movie = MovieOf(count, arguments))
        (movie->*control)();
    return 0;
}

const NativeCallback::Registration kMediaRegistrations[] = {
    {kNativeAPI_hud_getSliderType, HUDGetKindByte<kHUDComponentSlider, &HUDElement::progressType>},
    {kNativeAPI_hud_setSliderType, HUDSetKindByte<kHUDComponentSlider, &HUDElement::progressType>},
    {kNativeAPI_hud_getSliderRange, HUDGetSliderRange},
    {kNativeAPI_hud_setSliderRange, HUDSetSliderRange},
    {kNativeAPI_hud_getSliderValue, HUDGetSliderValue},
    {kNativeAPI_hud_setSliderValue, HUDSetSliderValue},
    {kNativeAPI_hud_setSliderOnChangedAction, HUDSetSliderOnChangedAction},
    {kNativeAPI_hud_getProgressType, HUDGetKindByte<0, &HUDElement::progressType>},
    {kNativeAPI_hud_setProgressType, HUDSetKindByte<kHUDComponentProgress, &HUDElement::progressType>},
    {kNativeAPI_hud_getProgressValue, HUDGetKindByte<0, &HUDElement::progressValue>},
    {kNativeAPI_hud_setProgressValue, HUDSetKindByte<kHUDComponentProgress, &HUDElement::progressValue>},
    {kNativeAPI_hud_getPixelMap, HUDGetPixelMap},
    {kNativeAPI_hud_getPixelMapName, HUDGetPixelMapName},
    {kNativeAPI_hud_getRenderMapName, HUDGetRenderMapName},
    {kNativeAPI_hud_getMovieBufferingProgress, HUDGetMovieReading<&MOVMovie::GetBufferingProgress, 255>},
    {kNativeAPI_hud_getMoviePlaybackProgress, HUDGetMovieReading<&MOVMovie::GetPlaybackProgress, 255>},
    {kNativeAPI_hud_getMoviePlaybackCursor, HUDGetMovieReading<&MOVMovie::GetPlaybackCursor, 1000>},
    {kNativeAPI_hud_playMovie, HUDPlayMovie},
    {kNativeAPI_hud_pauseMovie, HUDControlMovie<&MOVMovie::Pause>},
    {kNativeAPI_hud_stopMovie, HUDControlMovie<&MOVMovie::Stop>},
};
} // namespace

NativeCallback::RegistrationList HUDNative::GetMediaRegistrations()
{
    return {kMediaRegistrations, sizeof(kMediaRegistrations) / sizeof(kMediaRegistrations[0])};
}
