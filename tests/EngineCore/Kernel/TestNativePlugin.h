// A native plug-in for tests, linked into the test program: it reports a chosen SDK version
// and writes down every call the engine makes to it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/Kernel/NativePlugin.h"

class TestNativePlugin : public NativePlugin
{
  public:
    explicit TestNativePlugin(u32 sdkVersion = kEngineSDKVersion) : sdkVersion(sdkVersion) {}

    u32 GetSDKVersion() override { return sdkVersion; }
    void SetContentsDirectory(const char *path) override
    {
        Record("SetContentsDirectory " + std::string(path));
    }
    PluginEngineAPITable *GetEngineAPITable() override { return table; }
    u32 GetPackageCount() override { return (u32)packages.size(); }
    NativePluginPackage *GetPackageAt(u32 index) override
    {
        return index < packages.size() ? packages[index] : nullptr;
    }
    void SetPlatformValueA(void *value) override { RecordValue("SetPlatformValueA", value); }
    void SetGraphicsDeviceValue(void *value) override { RecordValue("SetGraphicsDeviceValue", value); }
    void SetSoundDeviceValue(void *value) override { RecordValue("SetSoundDeviceValue", value); }
    void OnEngineEvent(u32 eventHash, void *argument0, void *argument1) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "OnEngineEvent %#.8x%s", eventHash,
                      argument0 || argument1 ? " with arguments" : "");
        Record(text);
        if (events)
            events->push_back(name + " " + text);
    }
    void SetPlatformValueB(void *value) override { RecordValue("SetPlatformValueB", value); }

    // The calls other than GetSDKVersion and GetEngineAPITable, in order.
    std::vector<std::string> calls;
    u32 sdkVersion;
    PluginEngineAPITable *table = nullptr;
    std::vector<NativePluginPackage *> packages;
    // Events of several plug-ins in the order they arrive, each as "<name> OnEngineEvent ...".
    std::vector<std::string> *events = nullptr;
    std::string name;

  private:
    void Record(const std::string &call) { calls.push_back(call); }
    void RecordValue(const char *operation, void *value)
    {
        Record(std::string(operation) + (value ? " (set)" : " (null)"));
    }
};

// A package over the test's own records; by default "testPackage" with none.
class TestNativePluginPackage : public NativePluginPackage
{
  public:
    explicit TestNativePluginPackage(const char *packageName = "testPackage") : name(packageName) {}

    const char *GetName() override { return name; }
    u32 GetFunctionCount() override { return (u32)functions.size(); }
    u32 GetConstantCount() override { return (u32)constants.size(); }
    NativePluginFunction *GetFunctionAt(u32 index) override { return functions[index]; }
    NativePluginConstant *GetConstantAt(u32 index) override { return constants[index]; }

    const char *name;
    // Null entries stand for records the plug-in does not give.
    std::vector<NativePluginFunction *> functions;
    std::vector<NativePluginConstant *> constants;
};
