// Fuzz target of the AI message records that enter from outside (network peers, the host):
// the check at the queue's border and the flush of what it let in; then the same bytes put
// straight into the queue, which the flush, parking and the retargeting walks must survive
// whatever they hold.
#include <cstdlib>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
void RunMessageRecords(const uint8_t *data, size_t size)
{
    InitEngine();
    Kernel *kernel = Kernel::GetInstance();
    Game *game = Game::Create();
    ObjectModel *objectModel = WorldContext::Get().objectModelFactory->NewModel(0);
    AIModel *model =
        static_cast<AIModel *>(kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String("Box")));
    if (!game || !objectModel || !model)
        std::abort();
    GameContext::Get().SetCurrentGame(game);
    // Targets the records may name: user 7 and the first runtime object, each with the model
    // "Box" and one variable; its handlers have no code, so a delivery ends in Lua's error.
    model->variables.AddKey(String("v"));
    GamePlayer *user = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
    Object *object = game->CreateRuntimeObject(objectModel, 0x80000000u);
    if (user && user->GetAIController())
        user->GetAIController()->AddInstance(model);
    if (object && object->CreateAIController())
        AIController::Of(object)->AddInstance(model);
    model->Release();

    MessageQueue *queue = game->GetMessageQueue();
    const u32 length = size > 0xFFFFFFu ? 0xFFFFFFu : u32(size);
    queue->AppendOutsideRecords(data, length);
    queue->Flush();

    queue->GetRecords().Append(length, data);
    queue->ReplaceUserID(7, 8);
    queue->OnObjectDestroyed(object);
    Buffer parked;
    queue->ExtractObjectMessages(parked);
    queue->PostRecords(parked);
    queue->AdvanceDelayed(1.0f);
    queue->Flush();
    // Parked bytes of any shape go back into the delayed queue as they are.
    parked.Append(length, data);
    queue->PostRecords(parked);
    queue->AdvanceDelayed(1.0f);
    queue->Flush();

    GameContext::Get().SetCurrentGame(nullptr);
    game->Release();
    objectModel->Release();
}
} // namespace fuzz
