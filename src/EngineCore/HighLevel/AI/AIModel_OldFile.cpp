// AIModel: the readers of model files of versions 1 to 4, which hold two variables blocks,
// "base" functions and states, then "meta" functions and handlers, merged here into the
// tables of the current model.
#include "EngineCore/HighLevel/AI/AIModel_File.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/FileContext.h"

#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/ResourceFactory.h"

using AIModelFile::ReadBlock;

namespace
{
// Version 1 carries extra texts that nothing reads.
constexpr u8 kVersionWithExtraTexts = 1;
// From version 3 handlers store their flags.
constexpr u8 kVersionHandlerFlags = 3;
// The base states of version 1 carry four texts more.
constexpr u32 kExtraStateTexts = 4;

void SkipString(File &file)
{
    String ignored;
    file.ReadString(ignored);
}
} // namespace

Script *AIModel::GetOldChunkScript(const char *oldPart, const char *part, const String &entryName,
                                   const char *suffix) const
{
    const String oldName = GetChunkName(oldPart, entryName, suffix);
    // The player loads the old chunk as it is; the authoring tool works on a copy under
    // the current name, which the host file copy of this platform never makes.
    if (FileContext::Get().clientFlag)
        return GetChunkScript(oldName);
    ResourceFactory *factory = ResourceContext::Get().factory;
    Resource *copy =
        factory ? factory->CopyResourceFile(kResourceScript, oldName, GetChunkName(part, entryName, suffix))
                : nullptr;
    return static_cast<Script *>(copy);
}

bool AIModel::ReadOldVariables(File &file)
{
    ReadBlock(file, variables,
              [&]()
              {
                  u8 declared = AIVariable::kTypeNil;
                  AIModelVariable *variable = ReadVariableHead(file, declared);
                  if (!variable)
                      return;
                  u8 ignored = 0;
                  file.ReadByte(&ignored);
                  // Only numbers, strings and booleans carry a value; the containers load empty.
                  if (declared == AIVariable::kTypeNumber || declared == AIVariable::kTypeString ||
                      declared == AIVariable::kTypeBoolean)
                      variable->value.ReadPayload(file, file.GetSize());
              });
    return true;
}

bool AIModel::ReadBaseFunctions(File &file, u8 version)
{
    ReadBlock(file, functions,
              [&]()
              {
                  String entryName;
                  file.ReadString(entryName);
                  u8 ignored = 0;
                  file.ReadByte(&ignored);
                  if (version <= kVersionWithExtraTexts)
                      SkipString(file);
                  AddLoadedFunction(entryName,
                                    GetOldChunkScript("_BaseFunction_", "_Function_", entryName, ""));
              });
    return true;
}

bool AIModel::ReadBaseStates(File &file, u8 version)
{
    ReadBlock(file, states,
              [&]()
              {
                  String entryName;
                  file.ReadString(entryName);
                  if (version <= kVersionWithExtraTexts)
                  {
                      for (u32 i = 0; i < kExtraStateTexts; ++i)
                          SkipString(file);
                  }
                  Script *chunks[AIModelState::kChunkCount];
                  for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
                      chunks[which] = GetOldChunkScript("_BaseState_", "_State_", entryName,
                                                        AIModelState::kChunkSuffixes[which]);
                  AddLoadedState(entryName, chunks, 0);
              });
    ReadInitialState(file);
    return true;
}

bool AIModel::ReadMetaFunctions(File &file, u8 version)
{
    ReadBlock(file, functions,
              [&]()
              {
                  String entryName;
                  file.ReadString(entryName);
                  if (version <= kVersionWithExtraTexts)
                      SkipString(file);
                  AddLoadedFunction(entryName,
                                    GetOldChunkScript("_MetaFunction_", "_Function_", entryName, ""));
              });
    return true;
}

bool AIModel::ReadMetaHandlers(File &file, u8 version)
{
    ReadBlock(file, handlers,
              [&]()
              {
                  String entryName;
                  file.ReadString(entryName);
                  if (version <= kVersionWithExtraTexts)
                      SkipString(file);
                  // Before the stored flags, a handler is custom when no engine event has its name.
                  u8 flags = IsCustomHandlerName(entryName) ? AIModelHandler::kFlagCustom : 0;
                  if (version >= kVersionHandlerFlags)
                      file.ReadByte(&flags);
                  AddLoadedHandler(entryName, GetOldChunkScript("_MetaHandler_", "_Handler_", entryName, ""),
                                   flags);
              });
    return true;
}
