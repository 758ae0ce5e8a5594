// The project's own native plug-in: the package "qeltest" over the plug-in SDK.
//   qeltest.number ( )           -> 42
//   qeltest.text ( )             -> "qel"
//   qeltest.boolean ( )          -> true
//   qeltest.nothing ( )          -> nil
//   qeltest.echo ( ... )         -> its arguments as given: numbers, strings, booleans,
//                                   handles and nil
//   qeltest.call ( nSlot, ... )  -> what the callback of that slot of the plug-in's table
//                                   writes for the remaining arguments; for an empty slot
//                                   the text "empty slot <n>"
// Constants: qeltest.kAnswer = 42, qeltest.kName = "qeltest".
#include "QelTestPlugin.h"

#include <cstdio>

#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"

const char kQelTestPluginIdentifier[] = "QelTest";

namespace
{
u32 sdkVersion = NativePlugin::kEngineSDKVersion;
PluginEngineAPITable engineAPI;

// The plug-in keeps its texts: results point at them for as long as the process runs.
const char kText[] = "qel";
char emptySlotText[32];

void SetNumber(QelX::AIVariable &result, f32 value)
{
    result.SetNumberValue(value);
}

int QelTestNumber(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    SetNumber(results[0], 42.0f);
    return 1;
}

int QelTestText(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    results[0].SetNil();
    results[0].SetStringValue(kText);
    return 1;
}

int QelTestBoolean(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    results[0].SetBooleanValue(true);
    return 1;
}

int QelTestNothing(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    results[0].SetNil();
    return 1;
}

int QelTestEcho(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    for (int i = 0; i < count; ++i)
        results[i] = arguments[i];
    return count > 0 ? count : 0;
}

// The slot number as the plug-in reads it itself: a whole number from 1 up; anything else 0.
u32 SlotArgument(int count, const QelX::AIVariable *arguments)
{
    if (count < 1 || arguments[0].type != QelX::AIVariable::kTypeNumber)
        return 0;
    const f32 number = arguments[0].numberValue;
    return number >= 1.0f && number <= f32(PluginEngineAPITable::kSlotCount) ? u32(number) : 0;
}

int QelTestCall(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const u32 slot = SlotArgument(count, arguments);
    const NativeAPICallback callback = engineAPI.GetSlot(slot);
    if (!callback)
    {
        std::snprintf(emptySlotText, sizeof(emptySlotText), "empty slot %u", slot);
        results[0].SetNil();
        results[0].SetStringValue(emptySlotText);
        return 1;
    }
    return callback(count - 1, arguments + 1, results);
}

NativePluginFunction functions[] = {
    {"number", QelTestNumber},   {"text", QelTestText}, {"boolean", QelTestBoolean},
    {"nothing", QelTestNothing}, {"echo", QelTestEcho}, {"call", QelTestCall},
};

NativePluginConstant MakeNumber(const char *name, f32 value)
{
    NativePluginConstant constant;
    constant.name = name;
    constant.type = 1;
    constant.numberValue = value;
    return constant;
}

NativePluginConstant MakeText(const char *name, const char *value)
{
    NativePluginConstant constant;
    constant.name = name;
    constant.type = 2;
    constant.stringValue = value;
    return constant;
}

NativePluginConstant constants[] = {MakeNumber("kAnswer", 42.0f), MakeText("kName", "qeltest")};

class QelTestPackage final : public NativePluginPackage
{
  public:
    const char *GetName() override { return "qeltest"; }
    u32 GetFunctionCount() override { return sizeof(functions) / sizeof(functions[0]); }
    u32 GetConstantCount() override { return sizeof(constants) / sizeof(constants[0]); }
    NativePluginFunction *GetFunctionAt(u32 index) override
    {
        return index < GetFunctionCount() ? &functions[index] : nullptr;
    }
    NativePluginConstant *GetConstantAt(u32 index) override
    {
        return index < GetConstantCount() ? &constants[index] : nullptr;
    }
};

QelTestPackage package;

class QelTestPlugin final : public NativePlugin
{
  public:
    u32 GetSDKVersion() override { return sdkVersion; }
    void SetContentsDirectory(const char *) override {}
    PluginEngineAPITable *GetEngineAPITable() override { return &engineAPI; }
    u32 GetPackageCount() override { return 1; }
    NativePluginPackage *GetPackageAt(u32 index) override { return index == 0 ? &package : nullptr; }
    void SetPlatformValueA(void *) override {}
    void SetGraphicsDeviceValue(void *) override {}
    void SetSoundDeviceValue(void *) override {}
    void OnEngineEvent(u32, void *, void *) override {}
    void SetPlatformValueB(void *) override {}
};

QelTestPlugin plugin;
} // namespace

NativePlugin *QelTestPluginGetInstance()
{
    return &plugin;
}

void QelTestPluginSetSDKVersion(u32 version)
{
    sdkVersion = version;
}
