// NativePlugin: the object a native plug-in hands to the engine, and its script packages.
// Part of the plug-in SDK: includes only the SDK's headers and standard ones.
#pragma once

#include "EngineCore/Kernel/PluginEngineAPITable.h"

// A plug-in is compiled apart from the engine against the same virtual tables, so the
// order of the operations below is part of the plug-in interface. The engine only calls a
// plug-in and never destroys it.
class NativePluginPackage;

class NativePlugin
{
  public:
    // The SDK version the engine speaks; a plug-in built for a newer one is warned about.
    static constexpr u32 kEngineSDKVersion = 0x01090100;
    // A plug-in takes each operation below only when its SDK version is above the value.
    static constexpr u32 kSDKPlatformValueA = 0x01090005;
    static constexpr u32 kSDKDeviceValuesAndEvents = 0x01090008;
    static constexpr u32 kSDKPlatformValueB = 0x010900FF;

    virtual ~NativePlugin() {}
    virtual u32 GetSDKVersion() = 0;
    virtual void SetContentsDirectory(const char *path) = 0;
    // The plug-in's own table, which the engine fills; null when it wants none.
    virtual PluginEngineAPITable *GetEngineAPITable() = 0;
    virtual u32 GetPackageCount() = 0;
    virtual NativePluginPackage *GetPackageAt(u32 index) = 0;
    // Values of the platform and of the devices; pointer-sized, since they stand for
    // engine objects on platforms that have them.
    virtual void SetPlatformValueA(void *value) = 0;
    virtual void SetGraphicsDeviceValue(void *value) = 0;
    virtual void SetSoundDeviceValue(void *value) = 0;
    // One of the eight engine events (Game.h's PluginEvent); both further arguments are null.
    virtual void OnEngineEvent(u32 eventHash, void *argument0, void *argument1) = 0;
    virtual void SetPlatformValueB(void *value) = 0;
};

// One script function of a plug-in package, called through the callback.
struct NativePluginFunction
{
    const char *name;
    NativeAPICallback function;
};

// One script constant of a plug-in package: type 1 a number, 2 a text.
struct NativePluginConstant
{
    const char *name;
    u8 type;
    union
    {
        f32 numberValue;
        const char *stringValue;
    };
};

// A script package of a plug-in; a null or empty name makes the package skipped.
class NativePluginPackage
{
  public:
    virtual ~NativePluginPackage() {}
    virtual const char *GetName() = 0;
    virtual u32 GetFunctionCount() = 0;
    virtual u32 GetConstantCount() = 0;
    // Null records are skipped.
    virtual NativePluginFunction *GetFunctionAt(u32 index) = 0;
    virtual NativePluginConstant *GetConstantAt(u32 index) = 0;
};
