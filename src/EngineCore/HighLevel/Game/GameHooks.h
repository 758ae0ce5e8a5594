// GameHooks: the game layer's answers to what the world, the AI layer and the HUD below it
// ask of the current game and its users. Installing the game layer sets it into their
// contexts; it answers as there is no current game while the kernel does not run.
#pragma once

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

// Main thread only.
class GameHooks final : public WorldGameHooks, public AIGameHooks, public HUDGameHooks
{
  public:
    static GameHooks &Get();

    // What the world asks.
    bool ParkObjectMessages(Buffer &parked) override;
    void PostParkedMessages(Buffer &parked) override;
    bool CanSendSensorEvents() override;
    void SendSensorEvent(Object *object, const char *handler, u8 ownSensor, Object *other,
                         u8 otherSensor) override;
    bool GetMaxLightmapSize(u32 &size) override;
    bool GetTerrainsQuality(u8 &quality) override;

    // What the AI layer asks.
    bool HasCurrentGame() override;
    AIEngine *GetCurrentEngine() override;
    MessageQueue *GetCurrentMessageQueue() override;
    Object *FindObject(u32 objectID, u32 sceneID) override;
    AIController *FindUserController(u32 userID) override;
    u32 GetUserID(const GamePlayer *user) override;
    AIEngine *GetFirstGameEngine() override;
    u32 GetUserCount() override;
    Scene *GetUserScene(u32 index) override;
    u32 GetNativeRegistrations(const NativeCallback::RegistrationList *&lists) override;

    // What the HUD asks.
    bool UsesAutomaticVirtualKeyboard() override;
    bool IsRemoteUser(const GamePlayer *user) override;
    Object *GetUserMainObject(const GamePlayer *user) override;
    Object *GetUserMainCamera(const GamePlayer *user) override;
    Object *GetUserViewCamera(const GamePlayer *user) override;
    AIController *GetUserAIController(const GamePlayer *user) override;
    Object *FindUserObject(const GamePlayer *user, u32 id, u64 address) override;
    GamePlayer *FindUser(GamePlayer *user, u32 userID) override;
};
