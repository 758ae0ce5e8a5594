// The package "microphone": what its script functions and native callbacks share.
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"

class GamePlayer;
class SNDDevice;

namespace AIScriptAPI
{
namespace MicrophonePackage
{
// The spectrum width the device gets for a requested one: the power of two nearest to it,
// the lower one on a tie, 0 giving 2; capped at 256 first, as the device keeps no more, so
// every width has an answer.
u32 RoundSpectrumWidth(u32 width);
// The current game's current user, whose diffusion list the list functions use; null without.
GamePlayer *DiffusionUser();
bool IsUserInDiffusionList(const GamePlayer *user, u32 id);
// The user ID at the index of the list; false without a user or past the list.
bool GetDiffusionListUserAt(const GamePlayer *user, u32 index, u32 &id);
// The spectrum levels appended after the table's items; false without a device or the
// analyser, for no table, or when the table cannot hold them all.
bool AppendSpectrumLevels(const SNDDevice *device, AIVariable::Table *table);
} // namespace MicrophonePackage
} // namespace AIScriptAPI
