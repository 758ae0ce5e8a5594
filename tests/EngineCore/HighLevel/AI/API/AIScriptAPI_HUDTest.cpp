// The script package "hud": its tables (the function records in the order of the whole
// package, hidden flags, notes, texts and shared functions; the 178 constants), the units
// scripts see, and the tree queries, focus, cursor and modal mode run from Lua on a user's
// HUD, with handles that read as bad once their object is destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"

namespace
{
// Every record of the package, in its order: the records built so far keep their places.
const char *const kRecordNames[348] = {
    "checkValidity",
    "newTemplateInstance",
    "destroyTemplateInstance",
    "newComponent",
    "newAction",
    "newTimer",
    "destroyComponent",
    "destroyAction",
    "destroyTimer",
    "getComponentCount",
    "getActionCount",
    "getTimerCount",
    "getComponentAt",
    "getActionAt",
    "getTimerAt",
    "setInitialAction",
    "setDefaultFont",
    "getDefaultFontName",
    "setDefaultTextShadowColor",
    "getDefaultTextShadowColor",
    "getComponent",
    "getAction",
    "setFocus",
    "killFocus",
    "setSoundBank",
    "getSoundBankName",
    "playSound",
    "pauseSound",
    "resumeSound",
    "stopSound",
    "stopAllSounds",
    "setSoundVolume",
    "getSoundPlaybackProgress",
    "isSoundPlaying",
    "isSoundPaused",
    "getSoundName",
    "setCursorVisible",
    "setCursorPosition",
    "getCursorPosition",
    "forceCursorShape",
    "getComponentType",
    "setComponentZOrder",
    "getComponentZOrder",
    "setComponentContainer",
    "getComponentContainer",
    "setComponentOrigin",
    "getComponentOrigin",
    "setComponentOffscreenOutput",
    "setComponentPosition",
    "getComponentPosition",
    "setComponentSize",
    "getComponentSize",
    "setComponentRotation",
    "getComponentRotation",
    "setComponentOpacity",
    "getComponentOpacity",
    "setComponentVisible",
    "setComponentActive",
    "setComponentBackgroundImage",
    "getComponentBackgroundImageName",
    "setComponentBackgroundColor",
    "getComponentBackgroundColor",
    "setComponentForegroundColor",
    "getComponentForegroundColor",
    "setComponentBorderColor",
    "getComponentBorderColor",
    "setComponentFillMode",
    "getComponentFillMode",
    "setComponentBlendMode",
    "getComponentBlendMode",
    "setComponentShapeType",
    "getComponentShapeType",
    "setComponentShapeRoundRectangleCornerRadius",
    "getComponentShapeRoundRectangleCornerRadius",
    "setComponentShapeEllipseMinAngle",
    "getComponentShapeEllipseMinAngle",
    "setComponentShapeEllipseMaxAngle",
    "getComponentShapeEllipseMaxAngle",
    "setComponentOpacityWaveModifier",
    "setComponentAspectInvariant",
    "setComponentIgnoredByMouse",
    "setComponentAdjustedToNearestPixels",
    "addComponentEventHandler",
    "removeComponentEventHandler",
    "getComponentScreenSpaceCenter",
    "getComponentScreenSpaceBottomLeftCorner",
    "getComponentScreenSpaceTopLeftCorner",
    "getComponentScreenSpaceBottomRightCorner",
    "getComponentScreenSpaceTopRightCorner",
    "matchComponentScreenSpaceCenter",
    "matchComponentScreenSpaceBottomLeftCorner",
    "matchComponentScreenSpaceTopLeftCorner",
    "matchComponentScreenSpaceBottomRightCorner",
    "matchComponentScreenSpaceTopRightCorner",
    "setComponentBackgroundImageUVOffset",
    "getComponentBackgroundImageUVOffset",
    "setComponentBackgroundImageUVScale",
    "getComponentBackgroundImageUVScale",
    "setComponentBackgroundImageAddressingMode",
    "getComponentBackgroundImageAddressingMode",
    "isComponentVisible",
    "isComponentActive",
    "getComponentTag",
    "getActionTag",
    "getContainerChildCount",
    "getContainerChildAt",
    "setLabelText",
    "getLabelText",
    "setLabelTextHeight",
    "getLabelTextHeight",
    "setLabelTextLetterSpacing",
    "getLabelTextLetterSpacing",
    "setLabelTextLineSpacing",
    "getLabelTextLineSpacing",
    "setLabelTextAlignment",
    "getLabelTextAlignment",
    "setLabelTextCase",
    "getLabelTextCase",
    "setLabelTextEncoding",
    "getLabelTextEncoding",
    "setLabelTextDirection",
    "getLabelTextDirection",
    "setLabelTextDisplayRange",
    "getLabelTextDisplayRange",
    "setLabelIcon",
    "setLabelFont",
    "getLabelFontName",
    "enableLabelTextAntialiasing",
    "isLabelTextAntialiasingEnabled",
    "getLabelTextTotalLineCount",
    "setEditText",
    "getEditText",
    "setEditTextHeight",
    "getEditTextHeight",
    "setEditTextLetterSpacing",
    "getEditTextLetterSpacing",
    "setEditTextLineSpacing",
    "getEditTextLineSpacing",
    "setEditTextAlignment",
    "getEditTextAlignment",
    "setEditTextCase",
    "getEditTextCase",
    "setEditTextEncoding",
    "getEditTextEncoding",
    "setEditTextDirection",
    "getEditTextDirection",
    "setEditTextDisplayRange",
    "getEditTextDisplayRange",
    "setEditTextMaxLength",
    "getEditTextMaxLength",
    "setEditFont",
    "getEditFontName",
    "setEditOnChangedAction",
    "setEditSecure",
    "isEditSecure",
    "enableEditTextAntialiasing",
    "isEditTextAntialiasingEnabled",
    "getEditTextTotalLineCount",
    "setEditCursorPosition",
    "getEditCursorPosition",
    "getEditTextBeforeCursor",
    "getEditTextAfterCursor",
    "setCheckText",
    "getCheckText",
    "setCheckTextHeight",
    "getCheckTextHeight",
    "setCheckTextLetterSpacing",
    "getCheckTextLetterSpacing",
    "setCheckTextLineSpacing",
    "getCheckTextLineSpacing",
    "setCheckTextAlignment",
    "getCheckTextAlignment",
    "setCheckTextCase",
    "getCheckTextCase",
    "setCheckTextEncoding",
    "getCheckTextEncoding",
    "setCheckTextDirection",
    "getCheckTextDirection",
    "setCheckIcons",
    "setCheckFont",
    "getCheckFontName",
    "setCheckOnCheckedAction",
    "setCheckOnUncheckedAction",
    "getCheckState",
    "setCheckState",
    "enableCheckTextAntialiasing",
    "isCheckTextAntialiasingEnabled",
    "getCheckTextTotalLineCount",
    "setButtonText",
    "getButtonText",
    "setButtonTextHeight",
    "getButtonTextHeight",
    "setButtonTextLetterSpacing",
    "getButtonTextLetterSpacing",
    "setButtonTextLineSpacing",
    "getButtonTextLineSpacing",
    "setButtonTextAlignment",
    "getButtonTextAlignment",
    "setButtonTextCase",
    "getButtonTextCase",
    "setButtonTextEncoding",
    "getButtonTextEncoding",
    "setButtonTextDirection",
    "getButtonTextDirection",
    "setButtonFont",
    "getButtonFontName",
    "setButtonOnClickAction",
    "setButtonOnClickedAction",
    "getButtonOnClickAction",
    "getButtonOnClickedAction",
    "enableButtonTextAntialiasing",
    "isButtonTextAntialiasingEnabled",
    "getButtonTextTotalLineCount",
    "setMovieClip",
    "setMovieExternalClip",
    "setMovieOnStopAction",
    "getMovieBufferingProgress",
    "getMoviePlaybackProgress",
    "getMoviePlaybackCursor",
    "setMovieTransparentColor",
    "playMovie",
    "pauseMovie",
    "stopMovie",
    "setRenderMap",
    "getRenderMapName",
    "setPixelMap",
    "getPixelMapName",
    "getPixelMap",
    "setProgressValue",
    "getProgressValue",
    "setProgressType",
    "getProgressType",
    "getListItemCount",
    "addListItem",
    "removeListItemAt",
    "selectListItemAt",
    "removeListAllItems",
    "selectListAllItems",
    "getListItemTextAt",
    "getListItemIconAt",
    "setListItemTextAt",
    "setListItemIconAt",
    "setListItemsHeight",
    "getListItemsHeight",
    "setListItemsBackgroundImage",
    "getListItemsBackgroundImageName",
    "setListItemsBackgroundColor",
    "setListItemsBackgroundColorOdd",
    "getListItemsBackgroundColorOdd",
    "setListItemsBackgroundColorEven",
    "getListItemsBackgroundColorEven",
    "setListItemsBackgroundImageSelected",
    "getListItemsBackgroundImageSelectedName",
    "setListItemsBackgroundColorSelected",
    "getListItemsBackgroundColorSelected",
    "setListItemsForegroundColorSelected",
    "getListItemsForegroundColorSelected",
    "setListTextLeftMargin",
    "getListTextLeftMargin",
    "setListTextRightMargin",
    "getListTextRightMargin",
    "setListTextHeight",
    "getListTextHeight",
    "setListTextLetterSpacing",
    "getListTextLetterSpacing",
    "setListTextLineSpacing",
    "getListTextLineSpacing",
    "setListTextFont",
    "getListTextFontName",
    "setListTextCase",
    "getListTextCase",
    "setListTextEncoding",
    "getListTextEncoding",
    "setListTextDirection",
    "getListTextDirection",
    "enableListTextAntialiasing",
    "isListTextAntialiasingEnabled",
    "setListIconsHeight",
    "getListColumnCount",
    "addListColumn",
    "removeListColumnAt",
    "setListColumnTextAlignmentAt",
    "setListColumnWidthAt",
    "enableListSelection",
    "enableListSingleSelection",
    "enableListSingleSelectionToggling",
    "enableListSmoothScrolling",
    "enableListFingerScrolling",
    "enableListMouseWheelHandling",
    "getListSelectedItemCount",
    "getListSelectedItemAt",
    "setListVerticalScrollPos",
    "getListVerticalScrollPos",
    "setListVerticalScrollBarWidth",
    "setListVerticalScrollBarArrowHeight",
    "setListScrollBarBackgroundColor",
    "setListScrollBarForegroundColor",
    "setListScrollBarArrowColor",
    "setListScrollBarBackgroundImages",
    "setListScrollBarForegroundImages",
    "setListScrollBarArrowImages",
    "setListOnSelectionChangedAction",
    "setSliderType",
    "getSliderType",
    "setSliderRange",
    "getSliderRange",
    "setSliderValue",
    "getSliderValue",
    "setSliderThumbImage",
    "setSliderOnChangedAction",
    "beginActionCommand",
    "pushActionCommandArgument",
    "pushActionCommandRuntimeArgument",
    "endActionCommand",
    "setTimerOnTickAction",
    "setTimerTickTime",
    "startTimer",
    "stopTimer",
    "callAction",
    "stopAction",
    "pauseAction",
    "resumeAction",
    "isActionRunning",
    "isActionPaused",
    "stopAllActions",
    "pauseAllActions",
    "resumeAllActions",
    "getUnderCursorComponent",
    "getUnderCursorListItem",
    "getFocusedComponent",
    "enterModalMode",
    "leaveModalMode",
    "getComponentAtPoint",
    "setDefaultOnClickAction",
    "setDefaultOnClickedAction",
    "setDefaultOnKeyUpAction",
    "setDefaultOnKeyDownAction",
    "setDefaultHilightedBackgroundColor",
    "setDefaultHilightedForegroundColor",
    "setDefaultHilightedBorderColor",
    "setDefaultFocusedBackgroundColor",
    "setDefaultFocusedForegroundColor",
    "setDefaultFocusedBorderColor",
    "setDefaultClickedBackgroundColor",
    "setDefaultClickedForegroundColor",
    "setDefaultClickedBorderColor",
    "setComponentPositionUnits",
    "setComponentSizeUnits",
};

// The constants whose hidden flag is 1.
const char *const kHiddenConstants[] = {
    "kEventTypeKeyUp",
    "kEventTypeKeyDown",
    "kEventTypeKeyRight",
    "kEventTypeKeyLeft",
    "kCommandTypeSetViewMode",
    "kCommandTypeSendMetaEvent",
    "kCommandTypeSendMetaEventToObject",
    "kCommandTypeSendEventToObject",
    "kCommandTypeSendMetaEventToUser",
    "kRuntimeValueLastClickedZoneObject",
    "kRuntimeValueLastClickedZoneID",
    "kRuntimeValueLastClickedScreenPointX",
    "kRuntimeValueLastClickedScreenPointY",
    "kRuntimeValueCurrentUserMainObject",
    "kRuntimeValueCurrentCursorScreenPointX",
    "kRuntimeValueCurrentCursorScreenPointY",
    "kFillModeHorizontalGradient",
    "kFillModeVerticalGradient",
    "kUnitTypePercents",
    "kUnitTypePixels",
};
} // namespace

// Walks the package and the list of names together. The package may leave names out, but those it
// has must come in the list's order, and the place found for each record decides which flag, note
// and texts are expected of it.
TEST(AIScriptAPIHUDRecords, RecordsKeepTheirPlacesFlagsNotesAndTexts)
{
    const AIScriptPackage *package = AIScriptAPI::GetHUDPackage();
    EXPECT_STREQ(package->GetName(), "hud");
    // The hidden records outside the final block. The last 15 names, places 333 to 347, are hidden
    // by their place instead.
    const std::vector<std::string> hiddenNames = {"checkValidity",      "setInitialAction",
                                                  "setLabelIcon",       "setMovieOnStopAction",
                                                  "setListIconsHeight", "removeListColumnAt"};
    // Only moves forward. A record that comes too early in the package finds no match ahead, so
    // the search runs to 348 and the assertion below stops the test.
    u32 place = 0;
    const AIFunctionRecord *doNothing = nullptr;
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        // The bound is tested before the name is read, so the search cannot run past the end of
        // the list.
        while (place < 348 && std::string(kRecordNames[place]) != record->name)
            ++place;
        ASSERT_LT(place, 348u) << record->name << " is out of order or unknown";
        const std::string name = record->name;
        EXPECT_NE(record->function, nullptr) << name;
        // The place refers to the list of names and not to the package, so this holds even when
        // the package has fewer records and its own indexes are lower.
        const bool hidden = place >= 333 || std::count(hiddenNames.begin(), hiddenNames.end(), name);
        EXPECT_EQ(record->hidden, hidden ? 1u : 0u) << name;
        const bool deprecated = name == "setDefaultOnClickAction" || name == "setDefaultOnClickedAction" ||
                                name == "setDefaultOnKeyUpAction" || name == "setDefaultOnKeyDownAction";
        // Only the two units records have this note, and like the four deprecated ones they list
        // no arguments.
        const bool unavailable = name == "setComponentPositionUnits" || name == "setComponentSizeUnits";
        EXPECT_STREQ(record->note, deprecated ? "Deprecated" : (unavailable ? "Not already available" : ""))
            << name;
        // The final block has 4 deprecated records, 9 colour records and 2 units records. None
        // names a result, and only the colour ones describe arguments.
        if (place >= 333)
        {
            EXPECT_STREQ(record->results, "") << name;
            EXPECT_STREQ(record->arguments,
                         deprecated || unavailable ? "" : "hUser, nRed, nGreen, nBlue, nAlpha")
                << name;
        }
        // The eleven default-setting records share one function; the two units records
        // have their own.
        if (place >= 335 && place <= 345)
        {
            // The first record met in the range becomes the reference, and the later ones have to
            // point to the same function.
            if (!doNothing)
                doNothing = record;
            EXPECT_EQ(record->function, doNothing->function) << name;
        }
        // Stepping past the match makes a second record of the same name fail too.
        ++place;
    }
    // Guards the comparisons below, which read this record. It is null if the package has none of
    // the eleven.
    ASSERT_NE(doNothing, nullptr);
    const AIFunctionRecord *last = package->GetFunction(package->GetFunctionCount() - 1);
    const AIFunctionRecord *beforeLast = package->GetFunction(package->GetFunctionCount() - 2);
    EXPECT_STREQ(last->name, "setComponentSizeUnits");
    EXPECT_STREQ(beforeLast->name, "setComponentPositionUnits");
    // Three comparisons, as no two of the three functions may be the same: each units record is
    // separate from the other and from the shared function.
    EXPECT_NE(last->function, beforeLast->function);
    EXPECT_NE(last->function, doNothing->function);
    EXPECT_NE(beforeLast->function, doNothing->function);
}

// Looks records up by name, so it does not depend on their order; the test above takes care of
// that. Names not in the table are not checked here.
TEST(AIScriptAPIHUDRecords, PropertyTimerAndActionRecordsCarryTheirTexts)
{
    // The expected result and argument texts of one record. An empty text is an expectation too,
    // for a function that describes no results or no arguments.
    struct Texts
    {
        const char *name;
        const char *results;
        const char *arguments;
    };
    const Texts expected[] = {
        {"getComponentType", "kType", "hComponent"},
        {"getComponentZOrder", "nZOrder", "hComponent"},
        {"setComponentOrigin", "", "hComponent, kOrigin"},
        {"getComponentOrigin", "kOrigin", "hComponent"},
        {"setComponentPosition", "", "hComponent, nPosX, nPosY"},
        {"getComponentPosition", "nPosX, nPosY", "hComponent"},
        {"getComponentSize", "nSizeX, nSizeY", "hComponent"},
        {"getComponentRotation", "nAngle", "hComponent"},
        {"getComponentOpacity", "nOpacity", "hComponent"},
        {"setComponentBackgroundColor", "", "hComponent, nRed, nGreen, nBlue, nAlpha"},
        {"getComponentBackgroundColor", "nRed, nGreen, nBlue, nAlpha", "hComponent"},
        {"setComponentForegroundColor", "", "hComponent, nRed, nGreen, nBlue, nAlpha"},
        {"getComponentForegroundColor", "nRed, nGreen, nBlue, nAlpha", "hComponent"},
        {"setComponentBorderColor", "", "hComponent, nRed, nGreen, nBlue, nAlpha"},
        {"getComponentBorderColor", "nRed, nGreen, nBlue, nAlpha", "hComponent"},
        {"setComponentFillMode", "", "hComponent, kFillMode"},
        {"getComponentFillMode", "kFillMode", "hComponent"},
        {"setComponentBlendMode", "", "hComponent, kBlendMode"},
        {"getComponentBlendMode", "kBlendMode", "hComponent"},
        {"setComponentShapeType", "", "hComponent, kShapeType"},
        {"getComponentShapeType", "kShapeType", "hComponent"},
        {"setComponentShapeRoundRectangleCornerRadius", "", "hComponent, nRadius"},
        {"getComponentShapeRoundRectangleCornerRadius", "nRadius", "hComponent"},
        {"setComponentShapeEllipseMinAngle", "", "hComponent, nAngle"},
        {"getComponentShapeEllipseMinAngle", "nAngle", "hComponent"},
        {"setComponentShapeEllipseMaxAngle", "", "hComponent, nAngle"},
        {"getComponentShapeEllipseMaxAngle", "nAngle", "hComponent"},
        {"setComponentAspectInvariant", "", "hComponent, bInvariant"},
        {"setComponentIgnoredByMouse", "", "hComponent, bIgnored"},
        {"setComponentAdjustedToNearestPixels", "", "hComponent, bAdjusted"},
        {"addComponentEventHandler", "", "hComponent, kEventType, hAction"},
        {"removeComponentEventHandler", "", "hComponent, kEventType"},
        {"setComponentBackgroundImageUVOffset", "", "hComponent, nOffsetU, nOffsetV"},
        {"getComponentBackgroundImageUVOffset", "nOffsetU, nOffsetV", "hComponent"},
        {"setComponentBackgroundImageUVScale", "", "hComponent, nScaleU, nScaleV"},
        {"getComponentBackgroundImageUVScale", "nScaleU, nScaleV", "hComponent"},
        {"setComponentBackgroundImageAddressingMode", "", "hComponent, kAddressingModeU, kAddressingModeV"},
        {"getComponentBackgroundImageAddressingMode", "kAddressingModeU, kAddressingModeV", "hComponent"},
        {"isComponentVisible", "bVisible", "hComponent"},
        {"isComponentActive", "bActive", "hComponent"},
        {"setEditOnChangedAction", "", "hComponent, hAction"},
        {"setCheckOnCheckedAction", "", "hComponent, hAction"},
        {"setCheckOnUncheckedAction", "", "hComponent, hAction"},
        {"setButtonOnClickAction", "", "hComponent, hAction"},
        {"setButtonOnClickedAction", "", "hComponent, hAction"},
        {"getButtonOnClickAction", "hAction", "hComponent"},
        {"getButtonOnClickedAction", "hAction", "hComponent"},
        {"getPixelMap", "hPixelMap", "hComponent"},
        {"setProgressValue", "", "hComponent, nValue"},
        {"getProgressValue", "nValue", "hComponent"},
        {"setProgressType", "", "hComponent, kType"},
        {"getProgressType", "kType", "hComponent"},
        {"setListOnSelectionChangedAction", "", "hComponent, hAction"},
        {"setSliderType", "", "hComponent, kType"},
        {"getSliderType", "kType", "hComponent"},
        {"setSliderRange", "", "hComponent, nRangeMin, nRangeMax"},
        {"getSliderRange", "nRangeMin, nRangeMax", "hComponent"},
        {"setSliderValue", "", "hComponent, nValue"},
        {"getSliderValue", "nValue", "hComponent"},
        {"setSliderOnChangedAction", "", "hComponent, hAction"},
        {"beginActionCommand", "", "hAction, kCommandType"},
        {"pushActionCommandArgument", "", "hAction, vArgument"},
        {"pushActionCommandRuntimeArgument", "", "hAction, kRuntimeArgument"},
        {"endActionCommand", "", "hAction"},
        {"setTimerOnTickAction", "", "hTimer, hAction"},
        {"setTimerTickTime", "", "hTimer, nTime"},
        {"startTimer", "", "hTimer"},
        {"stopTimer", "", "hTimer"},
        {"stopAllActions", "", "hUser"},
        {"pauseAllActions", "", "hUser"},
        {"resumeAllActions", "", "hUser"},
        {"setDefaultOnClickAction", "", ""},
        {"setDefaultOnClickedAction", "", ""},
    };
    const AIScriptPackage *package = AIScriptAPI::GetHUDPackage();
    for (const Texts &texts : expected)
    {
        const AIFunctionRecord *record = nullptr;
        // Stops at the first record of that name. If there is none, record stays null and the
        // assertion names the entry before anything is read from it.
        for (u32 i = 0; i < package->GetFunctionCount() && !record; ++i)
            if (std::string(package->GetFunction(i)->name) == texts.name)
                record = package->GetFunction(i);
        ASSERT_NE(record, nullptr) << texts.name;
        EXPECT_STREQ(record->results, texts.results) << texts.name;
        EXPECT_STREQ(record->arguments, texts.arguments) << texts.name;
    }
}

// Checks all constants for type and hidden flag, then the command constants that share a number,
// then the index and value of chosen entries.
TEST(AIScriptAPIHUDRecords, TheConstantsAreNumbersInTheirOrder)
{
    const AIScriptPackage *package = AIScriptAPI::GetHUDPackage();
    // The count must match before the landmarks are read, as the highest of them is index 177.
    ASSERT_EQ(package->GetConstantCount(), 178u);
    const std::vector<std::string> hidden(std::begin(kHiddenConstants), std::end(kHiddenConstants));
    std::vector<std::string> sharingThree, sharingTwentyThree;
    for (u32 i = 0; i < package->GetConstantCount(); ++i)
    {
        const AIConstantRecord *constant = package->GetConstant(i);
        const std::string name = constant->name;
        EXPECT_EQ(constant->type, u32(AIConstantRecord::kTypeNumber)) << name;
        // The flag is tested in both directions: a constant that is hidden but not in the list
        // fails just like a listed one that is visible.
        EXPECT_EQ(constant->hidden, std::count(hidden.begin(), hidden.end(), name) ? 1u : 0u) << name;
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. Other groups also use small numbers and must not be collected. The exact
        // comparison is sound because small whole numbers have no rounding in f32.
        if (name.rfind("kCommandType", 0) == 0 && constant->value.number == 3.0f)
            sharingThree.push_back(name);
        if (name.rfind("kCommandType", 0) == 0 && constant->value.number == 23.0f)
            sharingTwentyThree.push_back(name);
    }
    // Comparing whole vectors checks the order as well as the names, since they were collected in
    // package order. These commands differ in name only, so a value cannot be turned back into a
    // single name.
    EXPECT_EQ(sharingThree,
              (std::vector<std::string>{"kCommandTypeSendMetaEvent", "kCommandTypeSendMetaEventToObject",
                                        "kCommandTypeSendEventToObject"}));
    EXPECT_EQ(sharingTwentyThree,
              (std::vector<std::string>{"kCommandTypeSendMetaEventToUser", "kCommandTypeSendEventToUser"}));
    // A chosen place in the table, with the name and the number expected there.
    struct Landmark
    {
        u32 index;
        const char *name;
        f32 value;
    };
    // Index and value are separate things: the cursor shape at 172 is 1 and the one at 173 is 0.
    // Places 22 to 91 are 70 entries for the values 1 to 67, which fits the sharing above: three
    // names on 3 and two on 23 make 2 + 1 = 3 entries more than there are values.
    const Landmark landmarks[] = {
        {0, "kComponentTypeContainer", 1},     {11, "kComponentTypeCheck", 15},
        {13, "kAddressingModeRepeat", 0},      {21, "kEventTypeLooseFocus", 8},
        {22, "kCommandTypeSetViewMode", 1},    {91, "kCommandTypeRestart", 67},
        {104, "kInterpolatorTypeSpring6", 13}, {141, "kAlignTop", 4},
        {171, "kWaveTypeSinusNoise", 6},       {172, "kCursorShapeNone", 1},
        {173, "kCursorShapeDefault", 0},       {177, "kCursorShapeIBeam", 7},
    };
    for (const Landmark &landmark : landmarks)
    {
        EXPECT_STREQ(package->GetConstant(landmark.index)->name, landmark.name) << landmark.index;
        EXPECT_EQ(package->GetConstant(landmark.index)->value.number, landmark.value) << landmark.name;
    }
}

// Fixes the arithmetic between script units and HUD units, in both directions where a pair of
// functions exists, and the packing of colours into 32 bits.
TEST(AIScriptAPIHUDUnits, ScriptUnitsConvertWithTheirFixedFactors)
{
    using namespace AIScriptAPI::HUD;
    struct Case
    {
        f32 (*convert)(f32);
        f32 in, out;
    };
    // A position of 0 to 100 becomes -1 to 1, so 50 gives 50 / 50 - 1 = 0. Sizes use the same
    // scale without the shift, and 100 gives 2. Angles go from degrees to radians, and metrics are
    // hundredths.
    const Case cases[] = {
        {PositionToHUD, 50.0f, 0.0f},       {PositionToHUD, 0.0f, -1.0f},
        {PositionToHUD, 100.0f, 1.0f},      {PositionFromHUD, 0.0f, 50.0f},
        {PositionFromHUD, -1.0f, 0.0f},     {SizeToHUD, 100.0f, 2.0f},
        {SizeFromHUD, 2.0f, 100.0f},        {AngleToHUD, 180.0f, 3.1415927f},
        {AngleFromHUD, 3.1415927f, 180.0f}, {MetricToHUD, 30.0f, 0.29999998f},
        {MetricFromHUD, 0.25f, 25.0f},
    };
    // Allows for the last few bits of rounding, so the exact form of the arithmetic is left to the
    // next check.
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(c.convert(c.in), c.out) << c.in;
    // Compared exactly on purpose. Multiplying 30 by the f32 nearest to 0.01 rounds to 0.29999998,
    // while dividing 30 by 100 would round to 0.3. Replacing one with the other changes the result
    // by one step and fails here, though the tolerant comparison above would accept it.
    EXPECT_EQ(MetricToHUD(30.0f), 0.29999998f) << "f32 arithmetic";

    // Channels keep the low 8 bits of their unsigned truncation, R in the high byte.
    EXPECT_EQ(PackColor(256.0f, 255.9f, -1.0f, 1.0f), 0x00FF0001u);
    // A different number in each channel shows the order: red in the top byte, then green, blue
    // and alpha.
    EXPECT_EQ(PackColor(1.0f, 2.0f, 3.0f, 4.0f), 0x01020304u);
    // Not-a-number gives 0. The value 1e10 is first limited to 0xFFFFFFFF, hence FF; its own low
    // byte would be 00, as 1e10 is 0x2540BE400.
    EXPECT_EQ(PackColor(std::nanf(""), 0.0f, 1e10f, 0.0f), 0x0000FF00u);
    f32 channels[4];
    // Gives the channels back in the same order as plain numbers of 0 to 255, not as fractions.
    UnpackColor(0x01020304u, channels);
    EXPECT_EQ(std::vector<f32>(channels, channels + 4), (std::vector<f32>{1.0f, 2.0f, 3.0f, 4.0f}));
}

// Saves a small template, then instantiates it by name from Lua. The refused calls come first, so
// the tree can be checked for leftovers before the one that works.
TEST_F(AIScriptAPI_HUDTest, TemplatesAreInstantiatedUnderAPrefixAndDestroyedByIt)
{
    // The template "menu" with one label "title".
    ASSERT_TRUE(WriteData("Resources/HUD/keep", ""));
    // Create returns the template through a base class pointer, which is why it is cast before
    // use.
    Resource *resource = nullptr;
    ASSERT_TRUE(HUDTemplate::Create(&resource));
    HUDTemplate *menu = static_cast<HUDTemplate *>(resource);
    menu->SetName(String("menu"));
    ASSERT_NE(menu->CreateComponent(String("title"), kHUDComponentLabel), nullptr);
    // The template has to be saved before the script asks for it, because the script knows it only
    // by its name. The pointer is given up right after.
    ASSERT_TRUE(menu->Save());
    menu->Release();
    // Returns the traced result as text, or an empty string when the script traced nothing. A
    // failed script then shows up as a mismatch instead of reading past the end of the lines.
    auto call = [this](const std::string &arguments)
    {
        const Lines lines = Lua("trace ( tostring ( hud.newTemplateInstance ( " + arguments + " ) ) )");
        return lines.empty() ? std::string() : lines[0];
    };
    // Each of the five calls has one argument that is wrong, so each refusal has a single cause.
    // Unlike the sound bank setter, this function does not take nil for the current user.
    EXPECT_EQ(call("this.getUser ( ), 'menu', nil"), "false") << "no prefix";
    EXPECT_EQ(call("nil, 'menu', 'm'"), "false") << "no user, no fallback";
    EXPECT_EQ(call("object ( 1 ), 'menu', 'm'"), "false") << "a remote user";
    EXPECT_EQ(call("this.getUser ( ), '', 'm'"), "false");
    EXPECT_EQ(call("this.getUser ( ), 'missing', 'm'"), "false");
    // A refused call must not leave a half-made instance behind.
    EXPECT_EQ(tree->GetComponentCount(), 0u);
    EXPECT_EQ(call("this.getUser ( ), 'menu', 'm'"), "true");
    // The instance's name is the prefix, a dot and the name in the template: "m" and "title" give
    // "m.title".
    EXPECT_NE(tree->GetComponent("m.title"), nullptr);
    // The prefix alone is enough to remove what the instance brought in.
    Lua("hud.destroyTemplateInstance ( this.getUser ( ), 'm' )");
    EXPECT_EQ(tree->GetComponent("m.title"), nullptr);
}

// Checks the count and index functions together: the counts set the limits of the script's loop,
// and the handles it gets are matched against known objects.
TEST_F(AIScriptAPI_HUDTest, CountsAndIndexesWalkEverySetOnce)
{
    std::vector<HUDElement *> labels;
    for (int i = 0; i < 3; ++i)
        labels.push_back(Component(kHUDComponentLabel));
    // Different counts of 3, 1 and 2 show up a function that counts the wrong set.
    ASSERT_NE(tree->CreateAction(nullptr), nullptr);
    ASSERT_NE(tree->CreateTimer(nullptr), nullptr);
    ASSERT_NE(tree->CreateTimer(nullptr), nullptr);
    // The remote tree has an action of its own, so the 0 and nil expected for object 1 mean a
    // refusal and not an empty tree.
    ASSERT_NE(remote->GetHUDTree()->CreateAction(nullptr), nullptr);
    // The labels become script objects 2, 3 and 4, after the remote user at 1.
    for (HUDElement *label : labels)
        Hand(kAIHandleHUDComponent, label);
    // The indexes 3, 2 and 1 in the second part are one past the end and give nil. The loop adds
    // the squares of the objects it recognises, 4 + 9 + 16 = 29. Two calls for one component give
    // different handles to the same object. In the last line, action and timer handles are passed
    // where a container or a user is needed, and count 0.
    EXPECT_EQ(
        Lua("local u = this.getUser ( )\n"
            "trace ( hud.getComponentCount ( u ), hud.getActionCount ( u ), hud.getTimerCount ( u ) )\n"
            "trace ( hud.getActionCount ( object ( 1 ) ), hud.getComponentCount ( nil ), "
            "hud.getTimerCount ( 7 ), hud.getComponentCount ( object ( 2 ) ) )\n"
            "trace ( tostring ( hud.getComponentAt ( u, 3 ) ), tostring ( hud.getTimerAt ( u, 2 ) ), "
            "tostring ( hud.getActionAt ( u, 1 ) ), tostring ( hud.getActionAt ( object ( 1 ), 0 ) ) )\n"
            // Walking 0 to count - 1 meets every component once; -1 is entry 0.
            "local met = 0\n"
            "for i = 0, hud.getComponentCount ( u ) - 1 do\n"
            "  local h = hud.getComponentAt ( u, i )\n"
            "  for j = 2, 4 do if is ( h, j ) then met = met + j * j end end\n"
            "end\n"
            "local first, again = hud.getComponentAt ( u, -1 ), hud.getComponentAt ( u, 0 )\n"
            "trace ( met, tostring ( first ~= again ), tostring ( is ( first, 2 ) == is ( again, 2 ) ) )\n"
            // The action and the timers are found with their own kinds.
            "local a, t = hud.getActionAt ( u, 0 ), hud.getTimerAt ( u, 1 )\n"
            "trace ( hud.getContainerChildCount ( a ), hud.getContainerChildCount ( t ), "
            "hud.getActionCount ( a ) )"),
        (Lines{"3 1 2", "0 0 0 0", "nil nil nil nil", "29 true true", "0 0 0"}));
}

// Looks behind the handles into the engine's table, through a small Lua function added for this
// test, to see which kind each entry has and that the table does not own the object.
TEST_F(AIScriptAPI_HUDTest, ReturnedHandlesAreNewUnownedEntriesOfTheirKinds)
{
    // entry ( h ): the kind of the handle's entry, and whether the table owns its object.
    lua_register(L, "entry",
                 [](lua_State *state) -> int
                 {
                     // The handle travels as a light pointer value. It is turned back into a
                     // number for the lookup and is not followed as an address.
                     const AIHandleEntry *entry = AIScriptAPI::GetEngine()->GetHandles().GetEntry(
                         u64(reinterpret_cast<uintptr_t>(lua_touserdata(state, 1))));
                     // The kind is in the low 8 bits, and the mask removes the ownership flag kept
                     // in the same word. A handle without an entry gives -1, which is no kind.
                     lua_pushnumber(state, entry ? f32(entry->kind & 0xFFu) : -1.0f);
                     lua_pushboolean(state, entry && (entry->kind & AIHandleEntry::kOwned));
                     // Tells Lua how many of the pushed values are results.
                     return 2;
                 });
    // Not handed to the script, so that the actions and timers begin at object 2.
    Component(kHUDComponentLabel);
    for (int i = 0; i < 2; ++i)
    {
        // Actions and timers alternate, so the script's loops step by 2. The expected sums are
        // squares of the object indexes: 4 + 16 = 20 for the actions and 9 + 25 = 34 for the
        // timers. A handle of the wrong kind or an entry met twice would change them.
        Hand(kAIHandleHUDAction, tree->CreateAction(nullptr));
        Hand(kAIHandleHUDTimer, tree->CreateTimer(nullptr));
    }
    // Objects 2 and 4 are the actions, 3 and 5 the timers: walking each set meets each once,
    // and every call gives a handle of its own.
    EXPECT_EQ(Lua("local u = this.getUser ( )\n"
                  "keep ( entry ( hud.getComponentAt ( u, 0 ) ) )\n"
                  "keep ( entry ( hud.getActionAt ( u, 1 ) ) )\n"
                  "keep ( entry ( hud.getTimerAt ( u, 0 ) ) )\n"
                  "keep ( hud.getActionAt ( u, 0 ) ~= hud.getActionAt ( u, 0 ) )\n"
                  "local actions, timers = 0, 0\n"
                  "for i = 0, hud.getActionCount ( u ) - 1 do local h = hud.getActionAt ( u, i )\n"
                  "  for j = 2, 4, 2 do if is ( h, j ) then actions = actions + j * j end end end\n"
                  "for i = 0, hud.getTimerCount ( u ) - 1 do local h = hud.getTimerAt ( u, i )\n"
                  "  for j = 3, 5, 2 do if is ( h, j ) then timers = timers + j * j end end end\n"
                  "keep ( actions, timers )\n"
                  "keep ( hud.getDefaultTextShadowColor ( u ) )"),
              (Lines{"5 false", "6 false", "7 false", "true", "20 34", "0 0 0 0"}));
}

// Covers the functions that read or set the state of a user's HUD as a whole, and compares how
// they treat nil, a component and a remote user.
TEST_F(AIScriptAPI_HUDTest, ShadowColourCursorFocusAndThePointQuery)
{
    // Covers -0.25 to 0.25 around the middle, if the size is a full extent; in either case it lies
    // over the point queried below.
    const int centre = Hand(kAIHandleHUDComponent, Component(kHUDComponentLabel, {0, 0}, {0.5f, 0.5f}));
    // Kept in a corner, away from both queried points, so that it plays a part only in the focus
    // check.
    HUDElement *edit = Component(kHUDComponentEdit, {0.8f, 0.8f}, {0.2f, 0.2f});
    const int focused = Hand(kAIHandleHUDComponent, edit);
    tree->SetDefaultTextShadowColor(0x01020304u);
    // A second colour makes a wrong read visible: the remote user must give zeros, not 5 6 7 8.
    remote->GetHUDTree()->SetDefaultTextShadowColor(0x05060708u);
    EXPECT_EQ(Lua("trace ( hud.getDefaultTextShadowColor ( this.getUser ( ) ) )\n"
                  "trace ( hud.getDefaultTextShadowColor ( nil ) )\n"
                  "trace ( hud.getDefaultTextShadowColor ( object ( 1 ) ) )\n"
                  "trace ( hud.getDefaultTextShadowColor ( object ( 2 ) ) )"),
              (Lines{"1 2 3 4", "1 2 3 4", "0 0 0 0", "1 2 3 4"}))
        << "nil and a component fall back to the current user, a remote user does not";

    // The shape is cut to its low 8 bits: 263 is 256 + 7, so 7 is stored. The last two calls
    // address the remote user and must have no effect.
    EXPECT_EQ(Lua("local u = this.getUser ( )\n"
                  "hud.setCursorVisible ( u, false ) hud.forceCursorShape ( u, 263 )\n"
                  "hud.setCursorVisible ( object ( 1 ), false ) hud.forceCursorShape ( object ( 1 ), 2 )"),
              Lines{});
    EXPECT_EQ(tree->input.cursorVisible, 0u);
    EXPECT_EQ(tree->input.forcedCursorShape, 7u);
    // Still visible and still at shape 1, although the script asked for hidden and 2.
    EXPECT_EQ(remote->GetHUDTree()->input.cursorVisible, 1u);
    EXPECT_EQ(remote->GetHUDTree()->input.forcedCursorShape, 1u);
    // This constant is 1, the same number the untouched remote tree has, so it takes the forcing
    // back.
    Lua("hud.forceCursorShape ( this.getUser ( ), hud.kCursorShapeNone )");
    EXPECT_EQ(tree->input.forcedCursorShape, 1u) << "the HUD chooses the shape again";

    // Points are in script units: 50, 50 is the middle of the screen, where the label is, and 1,
    // 99 is about -0.98, 0.98, where nothing is. The last query asks the remote user and gives
    // nil.
    const std::string point =
        "trace ( tostring ( is ( hud.getComponentAtPoint ( this.getUser ( ), 50, 50 ), " +
        std::to_string(centre) +
        " ) ), tostring ( hud.getComponentAtPoint ( this.getUser ( ), 1, 99 ) ), "
        "tostring ( hud.getComponentAtPoint ( object ( 1 ), 50, 50 ) ) )";
    EXPECT_EQ(Lua(point), Lines{"true nil nil"});

    // Only builds the text. It runs after the focus is set, because the index of the edit is
    // needed in the script.
    const std::string focus = "trace ( tostring ( is ( hud.getFocusedComponent ( this.getUser ( ) ), " +
                              std::to_string(focused) + " ) ) )";
    // Nothing has the focus yet, which makes the later match a result of SetFocus.
    EXPECT_EQ(Lua("trace ( tostring ( hud.getFocusedComponent ( this.getUser ( ) ) ) )"), Lines{"nil"});
    ASSERT_TRUE(tree->SetFocus(edit));
    EXPECT_EQ(Lua(focus), Lines{"true"});
}

// Moves the mouse over a list and reads back the component and the row found by the tree: on a
// row, on the scroll bar, and with the list hidden.
TEST_F(AIScriptAPI_HUDTest, UnderTheCursorAListRowOrNothing)
{
    // Eight rows of a quarter over the whole viewport; the scroll bar takes x above 0.8.
    HUDElement *list = Component(kHUDComponentList, {0, 0}, {2, 2});
    // A width of 0.1 on a list 2 units wide comes to 0.2, which puts the inner edge of the bar at
    // 1 - 0.2 = 0.8.
    list->listScrollBarWidth = 0.1f;
    list->listArrowHeight = 0.1f;
    // A quarter of the list's height of 2 makes a row 0.5 high. Four rows fill the list, and the
    // other four are there to scroll to.
    list->listRowHeight = 0.25f;
    for (u32 i = 0; i < 8; ++i)
        list->AddListItem(String("row"), nullptr);
    const int listIndex = Hand(kAIHandleHUDComponent, list);
    InputDevice *device = DeviceContext::Get().inputDevice;
    ASSERT_TRUE(device->EnableMouse());
    // The order matters: the move is queued, Update takes it in, and only then can the tree work
    // out what is under the cursor. The Lua functions read the outcome of that last step, so a
    // query without it would see the previous position.
    auto pointAt = [&](Vector2 p)
    {
        device->PushMouseMove(p);
        device->Update();
        tree->UpdateFromInput(false);
    };
    // One line with three answers: whether the component is the list, the row, and the row for the
    // remote user.
    const std::string query = "local u = this.getUser ( )\n"
                              "trace ( tostring ( is ( hud.getUnderCursorComponent ( u ), " +
                              std::to_string(listIndex) +
                              " ) ), tostring ( hud.getUnderCursorListItem ( u ) ), "
                              "tostring ( hud.getUnderCursorListItem ( object ( 1 ) ) ) )";
    // The list's top is at 1, so y = -0.2 is 1.2 below it. With rows of 0.5 that is 1.2 / 0.5 =
    // 2.4, which is row 2 counted from 0.
    pointAt({0.0f, -0.2f});
    // The tree's own state is asserted first, so that a failure in hit testing is not mistaken for
    // one in the script function.
    ASSERT_EQ(tree->hovered, list);
    ASSERT_EQ(tree->hitRow, 2);
    EXPECT_EQ(Lua(query), Lines{"true 2 nil"});
    // The same height as before, but with x beyond 0.8. The list is still the component under the
    // cursor, while the row is nil instead of the 2 read before.
    pointAt({0.95f, -0.2f});
    ASSERT_EQ(tree->hovered, list);
    EXPECT_EQ(Lua(query), Lines{"true nil nil"}) << "over the scroll bar";
    // A hidden list is passed over. The tree has to be updated again through pointAt before its
    // hovered component changes.
    list->SetVisible(false);
    pointAt({0.0f, -0.21f});
    ASSERT_EQ(tree->hovered, nullptr);
    EXPECT_EQ(Lua("trace ( tostring ( hud.getUnderCursorComponent ( this.getUser ( ) ) ), "
                  "tostring ( hud.getUnderCursorListItem ( this.getUser ( ) ) ) )"),
              Lines{"nil nil"});
}

// Enters and leaves modal mode from Lua and shows that the component, not the current user,
// decides which tree is affected.
TEST_F(AIScriptAPI_HUDTest, ModalModeActsOnTheComponentsOwnTree)
{
    HUDElement *dialog = Component(kHUDComponentContainer);
    const int h = Hand(kAIHandleHUDComponent, dialog);
    // A component that does not enter modal mode, used to see that leaving through it does
    // nothing.
    const int never = Hand(kAIHandleHUDComponent, Component(kHUDComponentLabel));
    // Belongs to the remote user's tree. The functions that take a user refuse that user, yet here
    // the call is expected to work, as it goes through the component.
    HUDElement *foreign = remote->GetHUDTree()->CreateComponent(kHUDComponentLabel, nullptr);
    const int other = Hand(kAIHandleHUDComponent, foreign);
    // The second call for the same component gives false because it is already modal. Leaving
    // through the other label or through a user must not end the dialog's mode. Entering works for
    // the remote component and fails for nil.
    const std::string code =
        "local h, n, o = object ( " + std::to_string(h) + " ), object ( " + std::to_string(never) +
        " ), object ( " + std::to_string(other) +
        " )\n"
        "local first, second = hud.enterModalMode ( h ), hud.enterModalMode ( h )\n"
        "hud.leaveModalMode ( n ) hud.leaveModalMode ( this.getUser ( ) )\n"
        "trace ( tostring ( first ), tostring ( second ), tostring ( hud.enterModalMode ( o ) ), "
        "tostring ( hud.enterModalMode ( nil ) ) )";
    EXPECT_EQ(Lua(code), Lines{"true false true false"});
    // Still the dialog, so the two leave calls with the wrong argument had no effect, and the
    // remote component did not take its place here.
    EXPECT_EQ(tree->GetModalComponent(), dialog);
    EXPECT_EQ(remote->GetHUDTree()->GetModalComponent(), foreign) << "its own tree's modal list";
    // Entering again gives true only if the first leave really took the component off. The final
    // leave empties the list again for the check below.
    EXPECT_EQ(Lua("local h = object ( " + std::to_string(h) +
                  " ) hud.leaveModalMode ( h )\n"
                  "trace ( tostring ( hud.enterModalMode ( h ) ) ) hud.leaveModalMode ( h )"),
              Lines{"true"});
    EXPECT_EQ(tree->GetModalComponent(), nullptr);
}

// Compares the script's view of parent and child with the C++ child array, in both directions.
TEST_F(AIScriptAPI_HUDTest, ContainersGiveTheirChildrenInOrderAndChildrenTheirContainer)
{
    HUDElement *box = Component(kHUDComponentContainer);
    HUDElement *first = Component(kHUDComponentLabel);
    HUDElement *second = Component(kHUDComponentButton);
    box->AddChild(first);
    box->AddChild(second);
    // Both entries are read by index below, so the count has to be right first.
    ASSERT_EQ(box->GetChildren().count, 2u);
    const int b = Hand(kAIHandleHUDComponent, box);
    // The handles follow the child array and not the order of creation, so the script's index 0 is
    // compared with the array's entry 0 whatever AddChild does with the order.
    const int f = Hand(kAIHandleHUDComponent, box->GetChildren().items[0]);
    const int s = Hand(kAIHandleHUDComponent, box->GetChildren().items[1]);
    // A label has no children and gives 0 and nil. Index 2 is one past the end of the two children
    // and gives nil. A component outside any container has none to report, and a user is not a
    // component, so both give nil.
    const std::string code = "local b, f, s = object ( " + std::to_string(b) + " ), object ( " +
                             std::to_string(f) + " ), object ( " + std::to_string(s) +
                             " )\n"
                             "trace ( hud.getContainerChildCount ( b ), hud.getContainerChildCount ( f ), "
                             "tostring ( hud.getContainerChildAt ( f, 0 ) ) )\n"
                             "trace ( tostring ( is ( hud.getContainerChildAt ( b, 0 ), " +
                             std::to_string(f) + " ) ), tostring ( is ( hud.getContainerChildAt ( b, 1 ), " +
                             std::to_string(s) +
                             " ) ), tostring ( hud.getContainerChildAt ( b, 2 ) ) )\n"
                             "trace ( tostring ( is ( hud.getComponentContainer ( s ), " +
                             std::to_string(b) +
                             " ) ), tostring ( hud.getComponentContainer ( b ) ), "
                             "tostring ( hud.getComponentContainer ( this.getUser ( ) ) ) )";
    EXPECT_EQ(Lua(code), (Lines{"2 0 nil", "true true nil", "true nil nil"}));
}

// Destroys objects while the running script still has handles to them. The functions must
// recognise such handles and answer as they do for nil, because scripts may keep them for any
// length of time.
TEST_F(AIScriptAPI_HUDTest, HandlesOnDestroyedComponentsReadAsBad)
{
    // A container with two children destroyed in the middle of a handler: the three
    // handles taken before give the neutral results afterwards.
    HUDElement *box = Component(kHUDComponentContainer);
    box->AddChild(Component(kHUDComponentLabel));
    box->AddChild(Component(kHUDComponentLabel));
    const int b = Hand(kAIHandleHUDComponent, box);
    // The first child is made modal before the destruction, so the tree also has to cope with a
    // modal component that goes away. Destroying the container takes its children along, which
    // turns all three handles bad at once: the count is 0, container and child are nil, and
    // entering modal mode gives false. Leaving through the bad handle must pass without an error,
    // or the last trace would be missing.
    EXPECT_EQ(Lua("local b = object ( " + std::to_string(b) +
                  " )\n"
                  "local c1, c2 = hud.getContainerChildAt ( b, 0 ), hud.getContainerChildAt ( b, 1 )\n"
                  "hud.enterModalMode ( c1 )\n"
                  "destroy ( " +
                  std::to_string(b) +
                  " )\n"
                  "trace ( hud.getContainerChildCount ( b ), tostring ( hud.getComponentContainer ( c1 ) ), "
                  "tostring ( hud.enterModalMode ( c2 ) ), tostring ( hud.getContainerChildAt ( b, 0 ) ) )\n"
                  "hud.leaveModalMode ( c1 ) trace ( hud.getComponentCount ( this.getUser ( ) ) )"),
              (Lines{"0 nil false nil", "0"}));
    // Confirms on the C++ side that the children went with the container and that the script's 0
    // is not just an answer for a bad user.
    EXPECT_EQ(tree->GetComponentCount(), 0u);
}

// Calls the records that have no effect with ordinary, missing and unsuitable arguments, then
// looks for changes in the tree.
TEST_F(AIScriptAPI_HUDTest, TheRecordsThatDoNothingTakeAnythingAndGiveNothing)
{
    // Gives the script a real component to pass as an argument, and the tree something that a
    // stray effect could alter.
    Component(kHUDComponentLabel);
    // The eleven records that share one function and the two units records with their own,
    // thirteen in all.
    const std::vector<std::string> records = {"setDefaultOnKeyUpAction",
                                              "setDefaultOnKeyDownAction",
                                              "setDefaultHilightedBackgroundColor",
                                              "setDefaultHilightedForegroundColor",
                                              "setDefaultHilightedBorderColor",
                                              "setDefaultFocusedBackgroundColor",
                                              "setDefaultFocusedForegroundColor",
                                              "setDefaultFocusedBorderColor",
                                              "setDefaultClickedBackgroundColor",
                                              "setDefaultClickedForegroundColor",
                                              "setDefaultClickedBorderColor",
                                              "setComponentPositionUnits",
                                              "setComponentSizeUnits"};
    for (const std::string &record : records)
    {
        // Each record is called in three ways: with a user and four numbers, with nothing, and
        // with a component, a string and a table. The helper counts results, so 0 means that
        // nothing was returned, where a returned nil would count as 1. An error in one of the
        // calls would leave no line at all.
        EXPECT_EQ(Lua("local function count ( ... ) return arg.n end\n"
                      "local u = this.getUser ( )\n"
                      "trace ( count ( hud." +
                      record + " ( u, 1, 2, 3, 4 ) ), count ( hud." + record + " ( ) ), count ( hud." +
                      record + " ( hud.getComponentAt ( u, 0 ), 'x', { } ) ) )"),
                  Lines{"0 0 0"})
            << record;
    }
    // Neither a component made or lost nor a colour stored: the colour arguments 1, 2, 3, 4 must
    // not reach the default text shadow.
    EXPECT_EQ(tree->GetComponentCount(), 1u);
    EXPECT_EQ(tree->GetDefaultTextShadowColor(), 0u);
}
