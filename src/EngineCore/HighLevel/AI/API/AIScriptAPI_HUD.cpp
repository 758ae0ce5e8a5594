// The script package "hud": the package object with its function and constant tables in
// their fixed order, and what every hud function shares: the users' trees, handle arguments
// by the class their names imply, and handle results.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Resource.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// hud.checkValidity (hUser) -> bOK
int CheckValidity(lua_State *L)
{
    // Stack index 1 is the first script argument. Passing false for the fallback means the user
    // resolved from the handle is used as it is: a bad handle does not quietly turn the question
    // onto the current user. The tree can be null, so it has to be tested before use.
    HUDTree *tree = UserTree(L, 1, false);
    // The && guards the call on a null tree and also folds two cases into one answer: a script
    // receives false when the user yields no tree and when the tree's own check fails. It cannot
    // tell the two apart from the result.
    return PushBoolean(L, tree && tree->CheckValidity());
}

// hud.newTemplateInstance (hUser, sTemplate, sPrefix) -> bOK
int NewTemplateInstance(lua_State *L)
{
    // The user is taken without the fallback, as in CheckValidity, so a template is not created in
    // the current user's tree when the script passed a bad handle.
    HUDTree *tree = UserTree(L, 1, false);
    // The two names are read from the stack once a tree is known to exist, because && skips the
    // whole call otherwise. lua_isstring also accepts a number, which lua_tostring then converts
    // in place, so a prefix given as 12 arrives as "12". Nil, a missing argument, a boolean or a
    // table becomes a null pointer, and InstantiateNamedTemplate therefore has to cope with null
    // for either name. With (hUser, "menu", "m1") the template is index 2 and the prefix index 3.
    return PushBoolean(
        L, tree && InstantiateNamedTemplate(tree, lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr,
                                            lua_isstring(L, 3) ? lua_tostring(L, 3) : nullptr));
}

// hud.destroyTemplateInstance (hUser, sPrefix)
int DestroyTemplateInstance(lua_State *L)
{
    // No fallback here either, which matters more for a call that destroys: a stale or wrong user
    // handle must not remove elements from the tree of whoever is the current user.
    HUDTree *tree = UserTree(L, 1, false);
    // Both conditions must hold before anything is destroyed. Unlike newTemplateInstance, a prefix
    // that is not a string or a number stops the call here and is not handed on as null. The
    // pointer from lua_tostring belongs to Lua and stays valid while the value is on the stack,
    // which covers this call; code that keeps the prefix for longer needs its own copy.
    if (tree && lua_isstring(L, 2))
        tree->DestroyTemplateInstance(lua_tostring(L, 2));
    // A Lua C function returns the number of results it left on the stack. Zero matches the empty
    // result text in the record, so a script learns nothing about whether an instance was found,
    // and a skipped call looks the same as a completed one.
    return 0;
}

// The eleven hidden default-setting records share this: it reads nothing, changes nothing
// and returns nothing.
int DoNothing(lua_State *)
{
    // Zero matters although the arguments are still on the stack: Lua takes the topmost values as
    // results, as many as this number says. For a record documented as "hUser, nRed, nGreen,
    // nBlue, nAlpha", returning 1 would hand nAlpha back to the script as if it were an answer.
    return 0;
}

// hud.setComponentPositionUnits and hud.setComponentSizeUnits: not available, so they do
// nothing either, each through a function of its own.
int SetComponentPositionUnits(lua_State *)
{
    // Arguments left on the stack are dropped by Lua when the function returns no results, so
    // there is nothing to pop. The call succeeds without a script error, and a script that assigns
    // its result gets nil.
    return 0;
}

// Record 347 points here and record 346 at the function above. As the two are separate, one of
// them can be given a body without changing the other, which would not hold if both used
// DoNothing: a change there reaches eleven records at once.
int SetComponentSizeUnits(lua_State *)
{
    // As above, no results and no error: a script that calls this keeps running with its component
    // unchanged.
    return 0;
}

// Argument text shared by records 337 to 345, the colour setters that lead to DoNothing. It is
// descriptive text for the table; the functions read their arguments by stack position, so
// changing it alters no behaviour. The user handle is index 1, which puts the four colour values
// at 2 to 5.
const char kColorArguments[] = "hUser, nRed, nGreen, nBlue, nAlpha";
// Result text of the list colour getters, records 248, 250, 254 and 256. A function that matches
// it leaves four values on the stack, pushed in this order, since Lua hands results to the script
// from the deepest to the topmost.
const char kColorResults[] = "nRed, nGreen, nBlue, nAlpha";
// Argument text of the list colour setters, records 246, 247, 249, 253, 255 and 295 to 297. It
// differs from kColorArguments in its first name alone: here index 1 is a component handle, there
// a user handle. Mixing them up would compile and run but describe the wrong kind of handle. The
// component colour setters at 60, 62 and 64 spell out the same text in their own records, so a
// change of wording has to be made there too.
const char kComponentColorArguments[] = "hComponent, nRed, nGreen, nBlue, nAlpha";

// The records in the table's order, each with its index in the comment.
const AIFunctionRecord kFunctions[] = {
    {"checkValidity", CheckValidity, "bOK", "hUser", "", 1},                                 // 0
    {"newTemplateInstance", NewTemplateInstance, "bOK", "hUser, sTemplate, sPrefix", "", 0}, // 1
    {"destroyTemplateInstance", DestroyTemplateInstance, "", "hUser, sPrefix", "", 0},       // 2
    {"newComponent", NewComponent, "hComponent", "hUser, kType, sOptionalTag", "", 0},       // 3
    {"newAction", NewAction, "hAction", "hUser, sOptionalTag", "", 0},                       // 4
    {"newTimer", NewTimer, "hTimer", "hUser", "", 0},                                        // 5
    {"destroyComponent", DestroyComponent, "", "hComponent", "", 0},                         // 6
    {"destroyAction", DestroyAction, "", "hAction", "", 0},                                  // 7
    {"destroyTimer", DestroyTimer, "", "hTimer", "", 0},                                     // 8
    {"getComponentCount", GetComponentCount, "nCount", "hUser", "", 0},                      // 9
    {"getActionCount", GetActionCount, "nCount", "hUser", "", 0},                            // 10
    {"getTimerCount", GetTimerCount, "nCount", "hUser", "", 0},                              // 11
    {"getComponentAt", GetComponentAt, "hComponent", "hUser, nIndex", "", 0},                // 12
    {"getActionAt", GetActionAt, "hAction", "hUser, nIndex", "", 0},                         // 13
    {"getTimerAt", GetTimerAt, "hTimer", "hUser, nIndex", "", 0},                            // 14
    {"setInitialAction", SetInitialAction, "", "hUser, hAction", "", 1},                     // 15
    {"setDefaultFont", SetDefaultFont, "bOK", "hUser, sFont", "", 0},                        // 16
    {"getDefaultFontName", GetDefaultFontName, "sFont", "hUser", "", 0},                     // 17
    {"setDefaultTextShadowColor", SetDefaultTextShadowColor, "", "hUser, nRed, nGreen, nBlue, nAlpha", "",
     0}, // 18
    {"getDefaultTextShadowColor", GetDefaultTextShadowColor, "nRed, nGreen, nBlue, nAlpha", "hUser", "",
     0},                                                                                              // 19
    {"getComponent", GetComponent, "hComponent", "hUser, sTag", "", 0},                               // 20
    {"getAction", GetAction, "hAction", "hUser, sTag", "", 0},                                        // 21
    {"setFocus", SetFocus, "bOK", "hComponent", "", 0},                                               // 22
    {"killFocus", KillFocus, "bOK", "hUser", "", 0},                                                  // 23
    {"setSoundBank", SetSoundBank, "bOK", "hUser, sSoundBank", "", 0},                                // 24
    {"getSoundBankName", GetSoundBankName, "sSoundBank", "hUser", "", 0},                             // 25
    {"playSound", PlaySound, "", "hUser, nSoundIndex, nVolume, bLoop", "", 0},                        // 26
    {"pauseSound", PauseSound, "", "hUser, nSoundIndex", "", 0},                                      // 27
    {"resumeSound", ResumeSound, "", "hUser, nSoundIndex", "", 0},                                    // 28
    {"stopSound", StopSound, "", "hUser, nSoundIndex", "", 0},                                        // 29
    {"stopAllSounds", StopAllSounds, "", "hUser", "", 0},                                             // 30
    {"setSoundVolume", SetSoundVolume, "", "hUser, nSoundIndex, nVolume", "", 0},                     // 31
    {"getSoundPlaybackProgress", GetSoundPlaybackProgress, "nProgress", "hUser, nSoundIndex", "", 0}, // 32
    {"isSoundPlaying", IsSoundPlaying, "bPlaying", "hUser, nSoundIndex", "", 0},                      // 33
    {"isSoundPaused", IsSoundPaused, "bPaused", "hUser, nSoundIndex", "", 0},                         // 34
    {"getSoundName", GetSoundName, "sName", "hUser, nSoundIndex", "", 0},                             // 35
    {"setCursorVisible", SetCursorVisible, "", "hUser, bVisible", "", 0},                             // 36
    {"setCursorPosition", SetCursorPosition, "", "hUser, nPosX, nPosY", "", 0},                       // 37
    {"getCursorPosition", GetCursorPosition, "nPosX, nPosY", "hUser", "", 0},                         // 38
    {"forceCursorShape", ForceCursorShape, "", "hUser, kCursorShape", "", 0},                         // 39
    {"getComponentType", GetComponentType, "kType", "hComponent", "", 0},                             // 40
    {"setComponentZOrder", SetComponentZOrder, "", "hComponent, nZOrder", "", 0},                     // 41
    {"getComponentZOrder", GetComponentZOrder, "nZOrder", "hComponent", "", 0},                       // 42
    {"setComponentContainer", SetComponentContainer, "bOK", "hComponent, hContainer", "", 0},         // 43
    {"getComponentContainer", GetComponentContainer, "hContainer", "hComponent", "", 0},              // 44
    {"setComponentOrigin", SetComponentOrigin, "", "hComponent, kOrigin", "", 0},                     // 45
    {"getComponentOrigin", GetComponentOrigin, "kOrigin", "hComponent", "", 0},                       // 46
    {"setComponentOffscreenOutput", SetComponentOffscreenOutput, "bOK", "hComponent, sRenderMap", "",
     0},                                                                                   // 47
    {"setComponentPosition", SetComponentPosition, "", "hComponent, nPosX, nPosY", "", 0}, // 48
    {"getComponentPosition", GetComponentPosition, "nPosX, nPosY", "hComponent", "", 0},   // 49
    {"setComponentSize", SetComponentSize, "", "hComponent, nSizeX, nSizeY", "", 0},       // 50
    {"getComponentSize", GetComponentSize, "nSizeX, nSizeY", "hComponent", "", 0},         // 51
    {"setComponentRotation", SetComponentRotation, "", "hComponent, nAngle", "", 0},       // 52
    {"getComponentRotation", GetComponentRotation, "nAngle", "hComponent", "", 0},         // 53
    {"setComponentOpacity", SetComponentOpacity, "", "hComponent, nOpacity", "", 0},       // 54
    {"getComponentOpacity", GetComponentOpacity, "nOpacity", "hComponent", "", 0},         // 55
    {"setComponentVisible", SetComponentVisible, "", "hComponent, bVisible", "", 0},       // 56
    {"setComponentActive", SetComponentActive, "", "hComponent, bActive", "", 0},          // 57
    {"setComponentBackgroundImage", SetComponentBackgroundImage, "bOK", "hComponent, sImageName", "",
     0}, // 58
    {"getComponentBackgroundImageName", GetComponentBackgroundImageName, "sImageName", "hComponent", "",
     0}, // 59
    {"setComponentBackgroundColor", SetComponentBackgroundColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0}, // 60
    {"getComponentBackgroundColor", GetComponentBackgroundColor, "nRed, nGreen, nBlue, nAlpha", "hComponent",
     "", 0}, // 61
    {"setComponentForegroundColor", SetComponentForegroundColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0}, // 62
    {"getComponentForegroundColor", GetComponentForegroundColor, "nRed, nGreen, nBlue, nAlpha", "hComponent",
     "", 0}, // 63
    {"setComponentBorderColor", SetComponentBorderColor, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "",
     0}, // 64
    {"getComponentBorderColor", GetComponentBorderColor, "nRed, nGreen, nBlue, nAlpha", "hComponent", "",
     0},                                                                                   // 65
    {"setComponentFillMode", SetComponentFillMode, "", "hComponent, kFillMode", "", 0},    // 66
    {"getComponentFillMode", GetComponentFillMode, "kFillMode", "hComponent", "", 0},      // 67
    {"setComponentBlendMode", SetComponentBlendMode, "", "hComponent, kBlendMode", "", 0}, // 68
    {"getComponentBlendMode", GetComponentBlendMode, "kBlendMode", "hComponent", "", 0},   // 69
    {"setComponentShapeType", SetComponentShapeType, "", "hComponent, kShapeType", "", 0}, // 70
    {"getComponentShapeType", GetComponentShapeType, "kShapeType", "hComponent", "", 0},   // 71
    {"setComponentShapeRoundRectangleCornerRadius", SetComponentShapeRoundRectangleCornerRadius, "",
     "hComponent, nRadius", "", 0}, // 72
    {"getComponentShapeRoundRectangleCornerRadius", GetComponentShapeRoundRectangleCornerRadius, "nRadius",
     "hComponent", "", 0}, // 73
    {"setComponentShapeEllipseMinAngle", SetComponentShapeEllipseMinAngle, "", "hComponent, nAngle", "",
     0}, // 74
    {"getComponentShapeEllipseMinAngle", GetComponentShapeEllipseMinAngle, "nAngle", "hComponent", "",
     0}, // 75
    {"setComponentShapeEllipseMaxAngle", SetComponentShapeEllipseMaxAngle, "", "hComponent, nAngle", "",
     0}, // 76
    {"getComponentShapeEllipseMaxAngle", GetComponentShapeEllipseMaxAngle, "nAngle", "hComponent", "",
     0}, // 77
    {"setComponentOpacityWaveModifier", SetComponentOpacityWaveModifier, "",
     "hComponent, kWaveType, nWaveBase, nWaveAmplitude, nWavePhase, nWaveFrequency", "", 0},           // 78
    {"setComponentAspectInvariant", SetComponentAspectInvariant, "", "hComponent, bInvariant", "", 0}, // 79
    {"setComponentIgnoredByMouse", SetComponentIgnoredByMouse, "", "hComponent, bIgnored", "", 0},     // 80
    {"setComponentAdjustedToNearestPixels", SetComponentAdjustedToNearestPixels, "", "hComponent, bAdjusted",
     "", 0}, // 81
    {"addComponentEventHandler", AddComponentEventHandler, "", "hComponent, kEventType, hAction", "",
     0},                                                                                               // 82
    {"removeComponentEventHandler", RemoveComponentEventHandler, "", "hComponent, kEventType", "", 0}, // 83
    {"getComponentScreenSpaceCenter", GetComponentScreenSpaceCenter, "x, y", "hComponent", "", 0},     // 84
    {"getComponentScreenSpaceBottomLeftCorner", GetComponentScreenSpaceBottomLeftCorner, "x, y", "hComponent",
     "", 0}, // 85
    {"getComponentScreenSpaceTopLeftCorner", GetComponentScreenSpaceTopLeftCorner, "x, y", "hComponent", "",
     0}, // 86
    {"getComponentScreenSpaceBottomRightCorner", GetComponentScreenSpaceBottomRightCorner, "x, y",
     "hComponent", "", 0}, // 87
    {"getComponentScreenSpaceTopRightCorner", GetComponentScreenSpaceTopRightCorner, "x, y", "hComponent", "",
     0}, // 88
    {"matchComponentScreenSpaceCenter", MatchComponentScreenSpaceCenter, "", "hComponent, hOtherComponent",
     "", 0}, // 89
    {"matchComponentScreenSpaceBottomLeftCorner", MatchComponentScreenSpaceBottomLeftCorner, "",
     "hComponent, hOtherComponent", "", 0}, // 90
    {"matchComponentScreenSpaceTopLeftCorner", MatchComponentScreenSpaceTopLeftCorner, "",
     "hComponent, hOtherComponent", "", 0}, // 91
    {"matchComponentScreenSpaceBottomRightCorner", MatchComponentScreenSpaceBottomRightCorner, "",
     "hComponent, hOtherComponent", "", 0}, // 92
    {"matchComponentScreenSpaceTopRightCorner", MatchComponentScreenSpaceTopRightCorner, "",
     "hComponent, hOtherComponent", "", 0}, // 93
    {"setComponentBackgroundImageUVOffset", SetComponentBackgroundImageUVOffset, "",
     "hComponent, nOffsetU, nOffsetV", "", 0}, // 94
    {"getComponentBackgroundImageUVOffset", GetComponentBackgroundImageUVOffset, "nOffsetU, nOffsetV",
     "hComponent", "", 0}, // 95
    {"setComponentBackgroundImageUVScale", SetComponentBackgroundImageUVScale, "",
     "hComponent, nScaleU, nScaleV", "", 0}, // 96
    {"getComponentBackgroundImageUVScale", GetComponentBackgroundImageUVScale, "nScaleU, nScaleV",
     "hComponent", "", 0}, // 97
    {"setComponentBackgroundImageAddressingMode", SetComponentBackgroundImageAddressingMode, "",
     "hComponent, kAddressingModeU, kAddressingModeV", "", 0}, // 98
    {"getComponentBackgroundImageAddressingMode", GetComponentBackgroundImageAddressingMode,
     "kAddressingModeU, kAddressingModeV", "hComponent", "", 0},                                 // 99
    {"isComponentVisible", IsComponentVisible, "bVisible", "hComponent", "", 0},                 // 100
    {"isComponentActive", IsComponentActive, "bActive", "hComponent", "", 0},                    // 101
    {"getComponentTag", GetComponentTag, "sTag", "hComponent", "", 0},                           // 102
    {"getActionTag", GetActionTag, "sTag", "hAction", "", 0},                                    // 103
    {"getContainerChildCount", GetContainerChildCount, "nCount", "hComponent", "", 0},           // 104
    {"getContainerChildAt", GetContainerChildAt, "hComponent", "hComponent, nIndex", "", 0},     // 105
    {"setLabelText", SetLabelText, "", "hComponent, sText", "", 0},                              // 106
    {"getLabelText", GetLabelText, "sText", "hComponent", "", 0},                                // 107
    {"setLabelTextHeight", SetLabelTextHeight, "", "hComponent, nTextHeight", "", 0},            // 108
    {"getLabelTextHeight", GetLabelTextHeight, "nTextHeight", "hComponent", "", 0},              // 109
    {"setLabelTextLetterSpacing", SetLabelTextLetterSpacing, "", "hComponent, nSpacing", "", 0}, // 110
    {"getLabelTextLetterSpacing", GetLabelTextLetterSpacing, "nSpacing", "hComponent", "", 0},   // 111
    {"setLabelTextLineSpacing", SetLabelTextLineSpacing, "", "hComponent, nSpacing", "", 0},     // 112
    {"getLabelTextLineSpacing", GetLabelTextLineSpacing, "nSpacing", "hComponent", "", 0},       // 113
    {"setLabelTextAlignment", SetLabelTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "",
     0},                                                                                               // 114
    {"getLabelTextAlignment", GetLabelTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", 0}, // 115
    {"setLabelTextCase", SetLabelTextCase, "", "hComponent, kCase", "", 0},                            // 116
    {"getLabelTextCase", GetLabelTextCase, "kCase", "hComponent", "", 0},                              // 117
    {"setLabelTextEncoding", SetLabelTextEncoding, "", "hComponent, kEncoding", "", 0},                // 118
    {"getLabelTextEncoding", GetLabelTextEncoding, "kEncoding", "hComponent", "", 0},                  // 119
    {"setLabelTextDirection", SetLabelTextDirection, "", "hComponent, kDirection", "", 0},             // 120
    {"getLabelTextDirection", GetLabelTextDirection, "kDirection", "hComponent", "", 0},               // 121
    {"setLabelTextDisplayRange", SetLabelTextDisplayRange, "", "hComponent, nRangeMin, nRangeMax", "",
     0}, // 122
    {"getLabelTextDisplayRange", GetLabelTextDisplayRange, "nRangeMin, nRangeMax", "hComponent", "",
     0},                                                                                               // 123
    {"setLabelIcon", SetLabelIcon, "bOK", "hComponent, sIconName", "", 1},                             // 124
    {"setLabelFont", SetLabelFont, "bOK", "hComponent, sFontName", "", 0},                             // 125
    {"getLabelFontName", GetLabelFontName, "sFontName", "hComponent", "", 0},                          // 126
    {"enableLabelTextAntialiasing", EnableTextAntialiasing, "", "hComponent, bEnable", "", 0},         // 127
    {"isLabelTextAntialiasingEnabled", IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", 0},    // 128
    {"getLabelTextTotalLineCount", GetTextTotalLineCount, "nCount", "hComponent", "", 0},              // 129
    {"setEditText", SetEditText, "", "hComponent, sText", "", 0},                                      // 130
    {"getEditText", GetEditText, "sText", "hComponent", "", 0},                                        // 131
    {"setEditTextHeight", SetEditTextHeight, "", "hComponent, nHeight", "", 0},                        // 132
    {"getEditTextHeight", GetEditTextHeight, "nTextHeight", "hComponent", "", 0},                      // 133
    {"setEditTextLetterSpacing", SetEditTextLetterSpacing, "", "hComponent, nSpacing", "", 0},         // 134
    {"getEditTextLetterSpacing", GetEditTextLetterSpacing, "nSpacing", "hComponent", "", 0},           // 135
    {"setEditTextLineSpacing", SetEditTextLineSpacing, "", "hComponent, nSpacing", "", 0},             // 136
    {"getEditTextLineSpacing", GetEditTextLineSpacing, "nSpacing", "hComponent", "", 0},               // 137
    {"setEditTextAlignment", SetEditTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "", 0}, // 138
    {"getEditTextAlignment", GetEditTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", 0},   // 139
    {"setEditTextCase", SetEditTextCase, "", "hComponent, kCase", "", 0},                              // 140
    {"getEditTextCase", GetEditTextCase, "kCase", "hComponent", "", 0},                                // 141
    {"setEditTextEncoding", SetEditTextEncoding, "", "hComponent, kEncoding", "", 0},                  // 142
    {"getEditTextEncoding", GetEditTextEncoding, "kEncoding", "hComponent", "", 0},                    // 143
    {"setEditTextDirection", SetEditTextDirection, "", "hComponent, kDirection", "", 0},               // 144
    {"getEditTextDirection", GetEditTextDirection, "kDirection", "hComponent", "", 0},                 // 145
    {"setEditTextDisplayRange", SetEditTextDisplayRange, "", "hComponent, nRangeMin, nRangeMax", "",
     0},                                                                                               // 146
    {"getEditTextDisplayRange", GetEditTextDisplayRange, "nRangeMin, nRangeMax", "hComponent", "", 0}, // 147
    {"setEditTextMaxLength", SetEditTextMaxLength, "", "hComponent, nLength", "", 0},                  // 148
    {"getEditTextMaxLength", GetEditTextMaxLength, "nLength", "hComponent", "", 0},                    // 149
    {"setEditFont", SetEditFont, "bOK", "hComponent, sFontName", "", 0},                               // 150
    {"getEditFontName", GetEditFontName, "sFontName", "hComponent", "", 0},                            // 151
    {"setEditOnChangedAction", SetEditOnChangedAction, "", "hComponent, hAction", "", 0},              // 152
    {"setEditSecure", SetEditSecure, "", "hComponent, bSecure", "", 0},                                // 153
    {"isEditSecure", IsEditSecure, "bSecure", "hComponent", "", 0},                                    // 154
    {"enableEditTextAntialiasing", EnableTextAntialiasing, "", "hComponent, bEnable", "", 0},          // 155
    {"isEditTextAntialiasingEnabled", IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", 0},     // 156
    {"getEditTextTotalLineCount", GetTextTotalLineCount, "nCount", "hComponent", "", 0},               // 157
    {"setEditCursorPosition", SetEditCursorPosition, "", "hComponent, nPosition", "", 0},              // 158
    {"getEditCursorPosition", GetEditCursorPosition, "nPosition", "hComponent", "", 0},                // 159
    {"getEditTextBeforeCursor", GetEditTextBeforeCursor, "sText", "hComponent", "", 0},                // 160
    {"getEditTextAfterCursor", GetEditTextAfterCursor, "sText", "hComponent", "", 0},                  // 161
    {"setCheckText", SetCheckText, "", "hComponent, sText", "", 0},                                    // 162
    {"getCheckText", GetCheckText, "sText", "hComponent", "", 0},                                      // 163
    {"setCheckTextHeight", SetCheckTextHeight, "", "hComponent, nTextHeight", "", 0},                  // 164
    {"getCheckTextHeight", GetCheckTextHeight, "nTextHeight", "hComponent", "", 0},                    // 165
    {"setCheckTextLetterSpacing", SetCheckTextLetterSpacing, "", "hComponent, nSpacing", "", 0},       // 166
    {"getCheckTextLetterSpacing", GetCheckTextLetterSpacing, "nSpacing", "hComponent", "", 0},         // 167
    {"setCheckTextLineSpacing", SetCheckTextLineSpacing, "", "hComponent, nSpacing", "", 0},           // 168
    {"getCheckTextLineSpacing", GetCheckTextLineSpacing, "nSpacing", "hComponent", "", 0},             // 169
    {"setCheckTextAlignment", SetCheckTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "",
     0},                                                                                                // 170
    {"getCheckTextAlignment", GetCheckTextAlignment, "kHAlignment, kVAlignment", "hComponent", "", 0},  // 171
    {"setCheckTextCase", SetCheckTextCase, "", "hComponent, kCase", "", 0},                             // 172
    {"getCheckTextCase", GetCheckTextCase, "kCase", "hComponent", "", 0},                               // 173
    {"setCheckTextEncoding", SetCheckTextEncoding, "", "hComponent, kEncoding", "", 0},                 // 174
    {"getCheckTextEncoding", GetCheckTextEncoding, "kEncoding", "hComponent", "", 0},                   // 175
    {"setCheckTextDirection", SetCheckTextDirection, "", "hComponent, kDirection", "", 0},              // 176
    {"getCheckTextDirection", GetCheckTextDirection, "kDirection", "hComponent", "", 0},                // 177
    {"setCheckIcons", SetCheckIcons, "bOK", "hComponent, sCheckedIconName, sUncheckedIconName", "", 0}, // 178
    {"setCheckFont", SetCheckFont, "bOK", "hComponent, sFontName", "", 0},                              // 179
    {"getCheckFontName", GetCheckFontName, "sFontName", "hComponent", "", 0},                           // 180
    {"setCheckOnCheckedAction", SetCheckOnCheckedAction, "", "hComponent, hAction", "", 0},             // 181
    {"setCheckOnUncheckedAction", SetCheckOnUncheckedAction, "", "hComponent, hAction", "", 0},         // 182
    {"getCheckState", GetCheckState, "bChecked", "hComponent", "", 0},                                  // 183
    {"setCheckState", SetCheckState, "", "hComponent, bChecked", "", 0},                                // 184
    {"enableCheckTextAntialiasing", EnableTextAntialiasing, "", "hComponent, bEnable", "", 0},          // 185
    {"isCheckTextAntialiasingEnabled", IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", 0},     // 186
    {"getCheckTextTotalLineCount", GetTextTotalLineCount, "nCount", "hComponent", "", 0},               // 187
    {"setButtonText", SetButtonText, "", "hComponent, sText", "", 0},                                   // 188
    {"getButtonText", GetButtonText, "sText", "hComponent", "", 0},                                     // 189
    {"setButtonTextHeight", SetButtonTextHeight, "", "hComponent, nTextHeight", "", 0},                 // 190
    {"getButtonTextHeight", GetButtonTextHeight, "nTextHeight", "hComponent", "", 0},                   // 191
    {"setButtonTextLetterSpacing", SetButtonTextLetterSpacing, "", "hComponent, nSpacing", "", 0},      // 192
    {"getButtonTextLetterSpacing", GetButtonTextLetterSpacing, "nSpacing", "hComponent", "", 0},        // 193
    {"setButtonTextLineSpacing", SetButtonTextLineSpacing, "", "hComponent, nSpacing", "", 0},          // 194
    {"getButtonTextLineSpacing", GetButtonTextLineSpacing, "nSpacing", "hComponent", "", 0},            // 195
    {"setButtonTextAlignment", SetButtonTextAlignment, "", "hComponent, kHAlignment, kVAlignment", "",
     0}, // 196
    {"getButtonTextAlignment", GetButtonTextAlignment, "kHAlignment, kVAlignment", "hComponent", "",
     0},                                                                                             // 197
    {"setButtonTextCase", SetButtonTextCase, "", "hComponent, kCase", "", 0},                        // 198
    {"getButtonTextCase", GetButtonTextCase, "kCase", "hComponent", "", 0},                          // 199
    {"setButtonTextEncoding", SetButtonTextEncoding, "", "hComponent, kEncoding", "", 0},            // 200
    {"getButtonTextEncoding", GetButtonTextEncoding, "kEncoding", "hComponent", "", 0},              // 201
    {"setButtonTextDirection", SetButtonTextDirection, "", "hComponent, kDirection", "", 0},         // 202
    {"getButtonTextDirection", GetButtonTextDirection, "kDirection", "hComponent", "", 0},           // 203
    {"setButtonFont", SetButtonFont, "bOK", "hComponent, sFontName", "", 0},                         // 204
    {"getButtonFontName", GetButtonFontName, "sFontName", "hComponent", "", 0},                      // 205
    {"setButtonOnClickAction", SetButtonOnClickAction, "", "hComponent, hAction", "", 0},            // 206
    {"setButtonOnClickedAction", SetButtonOnClickedAction, "", "hComponent, hAction", "", 0},        // 207
    {"getButtonOnClickAction", GetButtonOnClickAction, "hAction", "hComponent", "", 0},              // 208
    {"getButtonOnClickedAction", GetButtonOnClickedAction, "hAction", "hComponent", "", 0},          // 209
    {"enableButtonTextAntialiasing", EnableTextAntialiasing, "", "hComponent, bEnable", "", 0},      // 210
    {"isButtonTextAntialiasingEnabled", IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", 0}, // 211
    {"getButtonTextTotalLineCount", GetTextTotalLineCount, "nCount", "hComponent", "", 0},           // 212
    {"setMovieClip", SetMovieClip, "bOK", "hComponent, sMovieName", "", 0},                          // 213
    {"setMovieExternalClip", SetMovieExternalClip, "bOK", "hComponent, sMoviePath", "", 0},          // 214
    {"setMovieOnStopAction", SetMovieOnStopAction, "", "hComponent, hAction", "", 1},                // 215
    {"getMovieBufferingProgress", GetMovieBufferingProgress, "nProgress", "hComponent", "", 0},      // 216
    {"getMoviePlaybackProgress", GetMoviePlaybackProgress, "nProgress", "hComponent", "", 0},        // 217
    {"getMoviePlaybackCursor", GetMoviePlaybackCursor, "nCursor", "hComponent", "", 0},              // 218
    {"setMovieTransparentColor", SetMovieTransparentColor, "", "hComponent, nRed, nGreen, nBlue, nTolerance",
     "", 0},                                                                                          // 219
    {"playMovie", PlayMovie, "", "hComponent", "", 0},                                                // 220
    {"pauseMovie", PauseMovie, "", "hComponent", "", 0},                                              // 221
    {"stopMovie", StopMovie, "", "hComponent", "", 0},                                                // 222
    {"setRenderMap", SetRenderMap, "bOK", "hComponent, sRenderMap", "", 0},                           // 223
    {"getRenderMapName", GetRenderMapName, "sRenderMap", "hComponent", "", 0},                        // 224
    {"setPixelMap", SetPixelMap, "bOK", "hComponent, sPixelMap", "", 0},                              // 225
    {"getPixelMapName", GetPixelMapName, "sPixelMap", "hComponent", "", 0},                           // 226
    {"getPixelMap", GetPixelMap, "hPixelMap", "hComponent", "", 0},                                   // 227
    {"setProgressValue", SetProgressValue, "", "hComponent, nValue", "", 0},                          // 228
    {"getProgressValue", GetProgressValue, "nValue", "hComponent", "", 0},                            // 229
    {"setProgressType", SetProgressType, "", "hComponent, kType", "", 0},                             // 230
    {"getProgressType", GetProgressType, "kType", "hComponent", "", 0},                               // 231
    {"getListItemCount", GetListItemCount, "nCount", "hComponent", "", 0},                            // 232
    {"addListItem", AddListItem, "nIndex", "hComponent, sText", "", 0},                               // 233
    {"removeListItemAt", RemoveListItemAt, "", "hComponent, nItem", "", 0},                           // 234
    {"selectListItemAt", SelectListItemAt, "", "hComponent, nItem, bSelect", "", 0},                  // 235
    {"removeListAllItems", RemoveListAllItems, "", "hComponent", "", 0},                              // 236
    {"selectListAllItems", SelectListAllItems, "", "hComponent, bSelect", "", 0},                     // 237
    {"getListItemTextAt", GetListItemTextAt, "sText", "hComponent, nItem, nColumn", "", 0},           // 238
    {"getListItemIconAt", GetListItemIconAt, "sIcon", "hComponent, nItem, nColumn", "", 0},           // 239
    {"setListItemTextAt", SetListItemTextAt, "", "hComponent, nItem, nColumn, sText", "", 0},         // 240
    {"setListItemIconAt", SetListItemIconAt, "bOK", "hComponent, nItem, nColumn, sIcon", "", 0},      // 241
    {"setListItemsHeight", SetListItemsHeight, "", "hComponent, nHeight", "", 0},                     // 242
    {"getListItemsHeight", GetListItemsHeight, "nHeight", "hComponent", "", 0},                       // 243
    {"setListItemsBackgroundImage", SetListItemsBackgroundImage, "bOK", "hComponent, sImage", "", 0}, // 244
    {"getListItemsBackgroundImageName", GetListItemsBackgroundImageName, "sImage", "hComponent", "",
     0},                                                                                               // 245
    {"setListItemsBackgroundColor", SetListItemsBackgroundColor, "", kComponentColorArguments, "", 0}, // 246
    {"setListItemsBackgroundColorOdd", SetListItemsBackgroundColorOdd, "", kComponentColorArguments, "",
     0}, // 247
    {"getListItemsBackgroundColorOdd", GetListItemsBackgroundColorOdd, kColorResults, "hComponent", "",
     0}, // 248
    {"setListItemsBackgroundColorEven", SetListItemsBackgroundColorEven, "", kComponentColorArguments, "",
     0}, // 249
    {"getListItemsBackgroundColorEven", GetListItemsBackgroundColorEven, kColorResults, "hComponent", "",
     0}, // 250
    {"setListItemsBackgroundImageSelected", SetListItemsBackgroundImageSelected, "bOK", "hComponent, sImage",
     "", 0}, // 251
    {"getListItemsBackgroundImageSelectedName", GetListItemsBackgroundImageSelectedName, "sImage",
     "hComponent", "", 0}, // 252
    {"setListItemsBackgroundColorSelected", SetListItemsBackgroundColorSelected, "", kComponentColorArguments,
     "", 0}, // 253
    {"getListItemsBackgroundColorSelected", GetListItemsBackgroundColorSelected, kColorResults, "hComponent",
     "", 0}, // 254
    {"setListItemsForegroundColorSelected", SetListItemsForegroundColorSelected, "", kComponentColorArguments,
     "", 0}, // 255
    {"getListItemsForegroundColorSelected", GetListItemsForegroundColorSelected, kColorResults, "hComponent",
     "", 0},                                                                                       // 256
    {"setListTextLeftMargin", SetListTextLeftMargin, "", "hComponent, nMargin", "", 0},            // 257
    {"getListTextLeftMargin", GetListTextLeftMargin, "nMargin", "hComponent", "", 0},              // 258
    {"setListTextRightMargin", SetListTextRightMargin, "", "hComponent, nMargin", "", 0},          // 259
    {"getListTextRightMargin", GetListTextRightMargin, "nMargin", "hComponent", "", 0},            // 260
    {"setListTextHeight", SetListTextHeight, "", "hComponent, nHeight", "", 0},                    // 261
    {"getListTextHeight", GetListTextHeight, "nHeight", "hComponent", "", 0},                      // 262
    {"setListTextLetterSpacing", SetListTextLetterSpacing, "", "hComponent, nSpacing", "", 0},     // 263
    {"getListTextLetterSpacing", GetListTextLetterSpacing, "nSpacing", "hComponent", "", 0},       // 264
    {"setListTextLineSpacing", SetListTextLineSpacing, "", "hComponent, nSpacing", "", 0},         // 265
    {"getListTextLineSpacing", GetListTextLineSpacing, "nSpacing", "hComponent", "", 0},           // 266
    {"setListTextFont", SetListTextFont, "bOK", "hComponent, sFont", "", 0},                       // 267
    {"getListTextFontName", GetListTextFontName, "sFont", "hComponent", "", 0},                    // 268
    {"setListTextCase", SetListTextCase, "", "hComponent, kCase", "", 0},                          // 269
    {"getListTextCase", GetListTextCase, "kCase", "hComponent", "", 0},                            // 270
    {"setListTextEncoding", SetListTextEncoding, "", "hComponent, kEncoding", "", 0},              // 271
    {"getListTextEncoding", GetListTextEncoding, "kEncoding", "hComponent", "", 0},                // 272
    {"setListTextDirection", SetListTextDirection, "", "hComponent, kDirection", "", 0},           // 273
    {"getListTextDirection", GetListTextDirection, "kDirection", "hComponent", "", 0},             // 274
    {"enableListTextAntialiasing", EnableTextAntialiasing, "", "hComponent, bEnable", "", 0},      // 275
    {"isListTextAntialiasingEnabled", IsTextAntialiasingEnabled, "bEnabled", "hComponent", "", 0}, // 276
    {"setListIconsHeight", SetListIconsHeight, "", "hComponent, nHeight", "", 1},                  // 277
    {"getListColumnCount", GetListColumnCount, "nCount", "hComponent", "", 0},                     // 278
    {"addListColumn", AddListColumn, "nIndex", "hComponent", "", 0},                               // 279
    {"removeListColumnAt", RemoveListColumnAt, "", "hComponent, nColumn", "", 1},                  // 280
    {"setListColumnTextAlignmentAt", SetListColumnTextAlignmentAt, "",
     "hComponent, nColumn, kHAlignment, kVAlignment", "", 0},                                   // 281
    {"setListColumnWidthAt", SetListColumnWidthAt, "", "hComponent, nColumn, nWidth", "", 0},   // 282
    {"enableListSelection", EnableListSelection, "", "hComponent, bEnable", "", 0},             // 283
    {"enableListSingleSelection", EnableListSingleSelection, "", "hComponent, bEnable", "", 0}, // 284
    {"enableListSingleSelectionToggling", EnableListSingleSelectionToggling, "", "hComponent, bEnable", "",
     0},                                                                                               // 285
    {"enableListSmoothScrolling", EnableListSmoothScrolling, "", "hComponent, bEnable", "", 0},        // 286
    {"enableListFingerScrolling", EnableListFingerScrolling, "", "hComponent, bEnable", "", 0},        // 287
    {"enableListMouseWheelHandling", EnableListMouseWheelHandling, "", "hComponent, bEnable", "", 0},  // 288
    {"getListSelectedItemCount", GetListSelectedItemCount, "nCount", "hComponent", "", 0},             // 289
    {"getListSelectedItemAt", GetListSelectedItemAt, "nItem", "hComponent, nIndex", "", 0},            // 290
    {"setListVerticalScrollPos", SetListVerticalScrollPos, "", "hComponent, nValue", "", 0},           // 291
    {"getListVerticalScrollPos", GetListVerticalScrollPos, "nValue", "hComponent", "", 0},             // 292
    {"setListVerticalScrollBarWidth", SetListVerticalScrollBarWidth, "", "hComponent, nWidth", "", 0}, // 293
    {"setListVerticalScrollBarArrowHeight", SetListVerticalScrollBarArrowHeight, "", "hComponent, nHeight",
     "", 0}, // 294
    {"setListScrollBarBackgroundColor", SetListScrollBarBackgroundColor, "", kComponentColorArguments, "",
     0}, // 295
    {"setListScrollBarForegroundColor", SetListScrollBarForegroundColor, "", kComponentColorArguments, "",
     0},                                                                                             // 296
    {"setListScrollBarArrowColor", SetListScrollBarArrowColor, "", kComponentColorArguments, "", 0}, // 297
    {"setListScrollBarBackgroundImages", SetListScrollBarBackgroundImages, "bOK",
     "hComponent, sTop, sMiddle, sBottom", "", 0}, // 298
    {"setListScrollBarForegroundImages", SetListScrollBarForegroundImages, "bOK",
     "hComponent, sTop, sMiddle, sBottom", "", 0}, // 299
    {"setListScrollBarArrowImages", SetListScrollBarArrowImages, "bOK", "hComponent, sTop, sBottom", "",
     0}, // 300
    {"setListOnSelectionChangedAction", SetListOnSelectionChangedAction, "", "hComponent, hAction", "",
     0},                                                                                       // 301
    {"setSliderType", SetSliderType, "", "hComponent, kType", "", 0},                          // 302
    {"getSliderType", GetSliderType, "kType", "hComponent", "", 0},                            // 303
    {"setSliderRange", SetSliderRange, "", "hComponent, nRangeMin, nRangeMax", "", 0},         // 304
    {"getSliderRange", GetSliderRange, "nRangeMin, nRangeMax", "hComponent", "", 0},           // 305
    {"setSliderValue", SetSliderValue, "", "hComponent, nValue", "", 0},                       // 306
    {"getSliderValue", GetSliderValue, "nValue", "hComponent", "", 0},                         // 307
    {"setSliderThumbImage", SetSliderThumbImage, "bOK", "hComponent, sImageName", "", 0},      // 308
    {"setSliderOnChangedAction", SetSliderOnChangedAction, "", "hComponent, hAction", "", 0},  // 309
    {"beginActionCommand", BeginActionCommand, "", "hAction, kCommandType", "", 0},            // 310
    {"pushActionCommandArgument", PushActionCommandArgument, "", "hAction, vArgument", "", 0}, // 311
    {"pushActionCommandRuntimeArgument", PushActionCommandRuntimeArgument, "", "hAction, kRuntimeArgument",
     "", 0},                                                                                      // 312
    {"endActionCommand", EndActionCommand, "", "hAction", "", 0},                                 // 313
    {"setTimerOnTickAction", SetTimerOnTickAction, "", "hTimer, hAction", "", 0},                 // 314
    {"setTimerTickTime", SetTimerTickTime, "", "hTimer, nTime", "", 0},                           // 315
    {"startTimer", StartTimer, "", "hTimer", "", 0},                                              // 316
    {"stopTimer", StopTimer, "", "hTimer", "", 0},                                                // 317
    {"callAction", CallAction, "bOK", "hUser, sActionTag, ...", "", 0},                           // 318
    {"stopAction", StopAction, "", "hUser, sActionTag", "", 0},                                   // 319
    {"pauseAction", PauseAction, "", "hUser, sActionTag", "", 0},                                 // 320
    {"resumeAction", ResumeAction, "", "hUser, sActionTag", "", 0},                               // 321
    {"isActionRunning", IsActionRunning, "bRunning", "hUser, sActionTag", "", 0},                 // 322
    {"isActionPaused", IsActionPaused, "bPaused", "hUser, sActionTag", "", 0},                    // 323
    {"stopAllActions", StopAllActions, "", "hUser", "", 0},                                       // 324
    {"pauseAllActions", PauseAllActions, "", "hUser", "", 0},                                     // 325
    {"resumeAllActions", ResumeAllActions, "", "hUser", "", 0},                                   // 326
    {"getUnderCursorComponent", GetUnderCursorComponent, "hComponent", "hUser", "", 0},           // 327
    {"getUnderCursorListItem", GetUnderCursorListItem, "nIndex", "hUser", "", 0},                 // 328
    {"getFocusedComponent", GetFocusedComponent, "hComponent", "hUser", "", 0},                   // 329
    {"enterModalMode", EnterModalMode, "bOK", "hComponent", "", 0},                               // 330
    {"leaveModalMode", LeaveModalMode, "", "hComponent", "", 0},                                  // 331
    {"getComponentAtPoint", GetComponentAtPoint, "hComponent", "hUser, nPointX, nPointY", "", 0}, // 332
    {"setDefaultOnClickAction", SetDefaultOnClickAction, "", "", "Deprecated", 1},                // 333
    {"setDefaultOnClickedAction", SetDefaultOnClickedAction, "", "", "Deprecated", 1},            // 334
    {"setDefaultOnKeyUpAction", DoNothing, "", "", "Deprecated", 1},                              // 335
    {"setDefaultOnKeyDownAction", DoNothing, "", "", "Deprecated", 1},                            // 336
    {"setDefaultHilightedBackgroundColor", DoNothing, "", kColorArguments, "", 1},                // 337
    {"setDefaultHilightedForegroundColor", DoNothing, "", kColorArguments, "", 1},                // 338
    {"setDefaultHilightedBorderColor", DoNothing, "", kColorArguments, "", 1},                    // 339
    {"setDefaultFocusedBackgroundColor", DoNothing, "", kColorArguments, "", 1},                  // 340
    {"setDefaultFocusedForegroundColor", DoNothing, "", kColorArguments, "", 1},                  // 341
    {"setDefaultFocusedBorderColor", DoNothing, "", kColorArguments, "", 1},                      // 342
    {"setDefaultClickedBackgroundColor", DoNothing, "", kColorArguments, "", 1},                  // 343
    {"setDefaultClickedForegroundColor", DoNothing, "", kColorArguments, "", 1},                  // 344
    {"setDefaultClickedBorderColor", DoNothing, "", kColorArguments, "", 1},                      // 345
    {"setComponentPositionUnits", SetComponentPositionUnits, "", "", "Not already available", 1}, // 346
    {"setComponentSizeUnits", SetComponentSizeUnits, "", "", "Not already available", 1},         // 347
};

// Presents the two tables to the engine through the AIScriptPackage interface, as counts plus
// access by index. The function table is the static array above; the constant table comes from
// GetConstants and is held as a pointer and a count. The object has no state that changes after
// construction, so the methods can be called in any order and as often as needed. Being final, it
// is used through the base pointer that GetHUDPackage returns.
class AIScriptAPI_HUD final : public AIScriptPackage
{
  public:
    // GetConstants returns the table and reports its length through the argument, so this one
    // statement sets both members; neither has another initial value. The constructor runs during
    // static initialisation, because the package is a namespace-scope object. C++ does not order
    // that initialisation between source files, so the constant table must not depend on another
    // file's constructors having run first.
    AIScriptAPI_HUD() { constants = GetConstants(constantCount); }
    // The name scripts put before the dot, as in hud.newTimer. Existing scripts depend on the
    // exact lower-case spelling. The literal has static storage, so the pointer stays valid for
    // the whole run.
    const char *GetName() const override { return "hud"; }
    // Taken from the array's size, so a record added to or removed from the table is counted
    // without further edits. The last index is 347, which gives 348. This counts records and not
    // distinct functions: DoNothing alone stands behind eleven of them, and the text antialiasing
    // functions are listed again for labels, edits, checks, buttons and lists.
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    // The length is known at run time here and not from sizeof, because the class sees the
    // constant table through a bare pointer that carries no size.
    u32 GetConstantCount() const override { return constantCount; }
    // The index must be below GetFunctionCount(); it is not checked here. Index 0 is checkValidity
    // and 347 is setComponentSizeUnits. The position in the table is the record's number, so
    // inserting one in the middle moves every later record up by one and makes the index comments
    // beside them wrong, while appending leaves the existing numbers alone. The returned pointer
    // refers to the static table, so the caller must not free it.
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    // The index must be below GetConstantCount(). Where the group package answers null because it
    // has no constants, this one returns an address computed from the index, so a caller cannot
    // use a null result to find the end of the table and has to go by the count.
    const AIConstantRecord *GetConstant(u32 index) const override { return &constants[index]; }

  private:
    // Points at the first record of a table this class does not own, hence no destructor. The
    // table has to outlive the package, which in practice means static storage, as the package
    // itself lasts until the program ends.
    const AIConstantRecord *constants;
    // Number of records behind the constants pointer, set together with it in the constructor. The
    // two describe one table and must change together, otherwise GetConstant would be asked for
    // records past the end or some would go unlisted.
    u32 constantCount;
};

// The single instance, built before main in the usual case and kept until exit. The unnamed
// namespace gives it internal linkage, which is why the group package can use the same name for
// its own object without a clash at link time.
AIScriptAPI_HUD package;
} // namespace

// Gives the rest of the engine its way to the package while the class and its tables stay private
// to this source file. Callers see the AIScriptPackage interface alone, so the layout of the class
// can change without touching them.
AIScriptPackage *AIScriptAPI::GetHUDPackage()
{
    // The address of a static object: never null, and the same on each call. Ownership stays here,
    // so the caller must not delete it. Calling this from another file's static constructor could
    // reach the package before its constructor has set the constant table.
    return &package;
}

// Turns the user handle at the given stack index into that user's HUD tree. The path has three
// steps: stack value to handle, handle to GamePlayer, player to tree. The result is borrowed and
// can be null, so callers test it before use, as the functions at the top do. The fallback flag
// decides what a handle that names no user means: with false it stays a missing user, with true
// the choice is left to UserOrCurrentUser.
HUDTree *AIScriptAPI::HUD::UserTree(lua_State *L, int index, bool fallback)
{
    // ResolveHandle returns an untyped pointer, so the cast is right solely because kAIHandleUser
    // is the kind asked for. The compiler cannot check that pairing: another kind here would still
    // compile and treat a different class as a player.
    GamePlayer *user = static_cast<GamePlayer *>(ResolveHandle(L, index, kAIHandleUser));
    // The resolved user, null included, goes through UserOrCurrentUser when fallback is set and
    // straight on to LocalHUD when it is not. The substitution has to come before the lookup,
    // because it replaces the user and not the tree: a valid user for whom LocalHUD finds no tree
    // still yields null, even with the fallback.
    return LocalHUD(fallback ? UserOrCurrentUser(user) : user);
}

// Reads a component handle from any stack position, so functions that take two of them, such as
// those documented as "hComponent, hOtherComponent", can ask for index 1 and index 2 through the
// same path. Components have no fallback as users do: a bad handle gives null, and the caller
// decides what its script function then returns.
HUDElement *AIScriptAPI::HUD::ComponentArgument(lua_State *L, int index)
{
    // The counterpart of PushComponent, which stores a HUDElement pointer under this same kind.
    // The cast back from the untyped pointer has to name exactly the type that was stored. Storing
    // a pointer to a derived class directly could give a different address if that class had
    // several bases.
    return static_cast<HUDElement *>(ResolveHandle(L, index, kAIHandleHUDComponent));
}

// Same path as ComponentArgument, for actions. In a call documented as "hComponent, hAction" the
// action is at index 2, while for those that start with hAction, such as beginActionCommand, it is
// at index 1. Null stands for a handle that names no action.
HUDAction *AIScriptAPI::HUD::ActionArgument(lua_State *L, int index)
{
    // The kind and the cast belong together and match PushAction. Asking for the action kind is
    // also what keeps a component or timer handle, passed by mistake, from being read as a
    // HUDAction.
    return static_cast<HUDAction *>(ResolveHandle(L, index, kAIHandleHUDAction));
}

// Same path for timers, with null for a handle that names none. The object is looked up anew on
// each call, so script functions should not keep the pointer between calls: a script can destroy
// the timer in the meantime with hud.destroyTimer.
HUDTimer *AIScriptAPI::HUD::TimerArgument(lua_State *L, int index)
{
    // Pairs with PushTimer: the kind under which a timer is pushed must be the one it is resolved
    // with, or handles given to scripts would not be accepted back.
    return static_cast<HUDTimer *>(ResolveHandle(L, index, kAIHandleHUDTimer));
}

namespace
{
// Common end of the three push functions below. It returns the number of values left on the stack,
// so a script function can pass its result straight on as its own return value. The untyped
// parameter accepts any pointer, so agreement between kind and object is up to the caller; that is
// why the typed wrappers exist and the rest of the hud code goes through them.
int PushObject(lua_State *L, u8 kind, void *object)
{
    // No object becomes nil and not a handle to nothing, so a script can test the result with a
    // plain "if". This covers searches that find nothing as well as a lookup on a user without a
    // tree, provided the caller passes null on. PushNil supplies the result count itself.
    if (!object)
        return PushNil(L);
    // What goes on the stack is a handle and not the object: it names the object for later calls,
    // which resolve it again by kind. The script does not become the owner, and dropping the
    // handle does not by itself destroy a component, action or timer.
    PushHandle(L, kind, object);
    // PushHandle's own result is not used as the count, so it is stated here: one value was
    // pushed. With 0 the script would get nothing although the handle lies on the stack, and with
    // 2 it would receive a leftover argument ahead of the handle.
    return 1;
}
} // namespace

// Typed entry for components. The parameter fixes the static type at HUDElement before the pointer
// loses its type, so an object of a derived class is first converted to HUDElement and
// ComponentArgument can cast it back correctly. Calling PushObject directly with a derived pointer
// would skip that conversion.
int AIScriptAPI::HUD::PushComponent(lua_State *L, HUDElement *component)
{
    // Null needs no test in the caller, as PushObject turns it into nil. A getter can therefore
    // hand over a search result directly and still return exactly one value in both cases.
    return PushObject(L, kAIHandleHUDComponent, component);
}

// Typed entry for actions, so a timer or component passed by mistake is a compile error and not a
// handle of the wrong kind. Null, for a component with no action set for instance, reaches the
// script as nil.
int AIScriptAPI::HUD::PushAction(lua_State *L, HUDAction *action)
{
    // The kind must stay the one ActionArgument asks for. Changing it in one place alone would
    // give scripts handles that the other hud functions then fail to resolve.
    return PushObject(L, kAIHandleHUDAction, action);
}

// Typed entry for timers, with the same result rule as the other two: one value on the stack,
// either a handle or nil.
int AIScriptAPI::HUD::PushTimer(lua_State *L, HUDTimer *timer)
{
    // Uses the kind TimerArgument resolves. A new class of HUD object needs the same set: a kind
    // of its own, a reader that casts to the class and a push function that takes it by its exact
    // type.
    return PushObject(L, kAIHandleHUDTimer, timer);
}

// Finds the resource that a script names at the given stack index. The return value tells whether
// the call succeeded and the resource itself comes back through the reference, so the two outcomes
// stay separate from the pointer's value. Callers should look at the return value first, since
// this function does not set the reference itself before the lookup.
bool AIScriptAPI::HUD::GetResourceArgument(lua_State *L, int index, u32 type, Resource *&resource)
{
    // The string argument is read first and the lookup works on its text. The type goes along so
    // that the name is looked up as the kind of resource the caller expects, a font or a sound
    // bank for example. The type is a plain number and the pointer a general Resource, so a caller
    // that casts the result to a specific class must have asked for the matching type.
    return GetNamedResource(GetStringArgument(L, index), type, resource);
}

// The reverse direction, used for results such as sFont or sImageName: it reports a resource by
// name and not by handle. It reads the resource without changing it, and returns the count of
// pushed results for the script function to pass on.
int AIScriptAPI::HUD::PushResourceName(lua_State *L, const Resource *resource)
{
    // A missing resource gives the empty string, not nil as the handle results do. Scripts can
    // thus join or compare the result without a nil check, but have to test for "" to learn that
    // nothing is set; a plain "if" would not do, because Lua treats an empty string as true. The
    // null test has to come before GetName, which needs an object.
    return PushText(L, resource ? resource->GetName().GetBuffer() : "");
}
