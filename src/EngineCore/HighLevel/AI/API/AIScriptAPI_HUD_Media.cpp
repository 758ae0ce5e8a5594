// The script package "hud": a component's media: its movie with playback control and colour
// keying (the queries and controls for Movie components only), its render map or pixel map,
// and a Slider's thumb image. Progress reads 0 to 255, the playback cursor milliseconds. A
// bad handle changes nothing and reads neutral.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// The movie of the component at 1 when it is a Movie component that has one.
MOVMovie *MovieArgument(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return component && component->GetType() == kHUDComponentMovie ? component->GetMovie() : nullptr;
}

// (hComponent, sName) -> bOK through the shared movie rule.
int SetMovie(lua_State *L, bool byPath)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component && AssignComponentMovie(component, GetStringArgument(L, 2), byPath));
}
} // namespace

// hud.setMovieClip (hComponent, sMovieName) -> bOK: the movie resource by its name below
// the resource folder, not the model's; an empty or nil name leaves the component without
// movie and is true.
int AIScriptAPI::HUD::SetMovieClip(lua_State *L)
{
    return SetMovie(L, false);
}

// hud.setMovieExternalClip (hComponent, sMoviePath) -> bOK: a movie file by its path; an
// empty path opens nothing.
int AIScriptAPI::HUD::SetMovieExternalClip(lua_State *L)
{
    return SetMovie(L, true);
}

// hud.setMovieOnStopAction (hComponent, hAction): kept for old scripts; it does nothing.
int AIScriptAPI::HUD::SetMovieOnStopAction(lua_State *)
{
    return 0;
}

// hud.getMovieBufferingProgress (hComponent) -> nProgress, 0 to 255.
int AIScriptAPI::HUD::GetMovieBufferingProgress(lua_State *L)
{
    const MOVMovie *movie = MovieArgument(L);
    return PushNumber(L, movie ? movie->GetBufferingProgress() * 255.0f : 0.0f);
}

// hud.getMoviePlaybackProgress (hComponent) -> nProgress, 0 to 255.
int AIScriptAPI::HUD::GetMoviePlaybackProgress(lua_State *L)
{
    const MOVMovie *movie = MovieArgument(L);
    return PushNumber(L, movie ? movie->GetPlaybackProgress() * 255.0f : 0.0f);
}

// hud.getMoviePlaybackCursor (hComponent) -> nCursor, milliseconds.
int AIScriptAPI::HUD::GetMoviePlaybackCursor(lua_State *L)
{
    const MOVMovie *movie = MovieArgument(L);
    return PushNumber(L, movie ? movie->GetPlaybackCursor() * 1000.0f : 0.0f);
}

// hud.setMovieTransparentColor (hComponent, nRed, nGreen, nBlue, nTolerance): the tolerance
// is the low 16 bits of its signed value; a negative one turns keying off, another keys the
// colour out with the tolerance's low 8 bits.
int AIScriptAPI::HUD::SetMovieTransparentColor(lua_State *L)
{
    MOVMovie *movie = MovieArgument(L);
    if (!movie)
        return 0;
    SetMovieColorKey(movie, GetNumberArgument(L, 2), GetNumberArgument(L, 3), GetNumberArgument(L, 4),
                     GetSignedArgument(L, 5));
    return 0;
}

// hud.playMovie, hud.pauseMovie, hud.stopMovie (hComponent)
int AIScriptAPI::HUD::PlayMovie(lua_State *L)
{
    if (MOVMovie *movie = MovieArgument(L))
        movie->Play();
    return 0;
}

int AIScriptAPI::HUD::PauseMovie(lua_State *L)
{
    if (MOVMovie *movie = MovieArgument(L))
        movie->Pause();
    return 0;
}

int AIScriptAPI::HUD::StopMovie(lua_State *L)
{
    if (MOVMovie *movie = MovieArgument(L))
        movie->Stop();
    return 0;
}

// hud.setRenderMap (hComponent, sRenderMap): sets or clears it; a map that does not load
// keeps the old one. No result on any path.
int AIScriptAPI::HUD::SetRenderMap(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        AssignResourceArgument<GFXRenderMap>(
            L, 2, kResourceRenderMap, [component](GFXRenderMap *map) { component->SetRenderMap(map); });
    return 0;
}

// hud.getRenderMapName (hComponent) -> sRenderMap
int AIScriptAPI::HUD::GetRenderMapName(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushResourceName(L, component ? component->GetRenderMap() : nullptr);
}

// hud.setPixelMap (hComponent, sPixelMap): as hud.setRenderMap.
int AIScriptAPI::HUD::SetPixelMap(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        AssignResourceArgument<GFXPixelMap>(L, 2, kResourcePixelMap,
                                            [component](GFXPixelMap *map) { component->SetPixelMap(map); });
    return 0;
}

// hud.getPixelMapName (hComponent) -> sPixelMap
int AIScriptAPI::HUD::GetPixelMapName(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushResourceName(L, component ? component->GetPixelMap() : nullptr);
}

// hud.setSliderThumbImage (hComponent, sImageName) -> bOK, for Slider components only.
int AIScriptAPI::HUD::SetSliderThumbImage(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component && component->GetType() == kHUDComponentSlider &&
                              AssignResourceArgument<GFXTexture>(L, 2, kResourceTexture,
                                                                 [component](GFXTexture *texture) {
                                                                     component->SetSliderThumbImage(texture);
                                                                 }));
}
