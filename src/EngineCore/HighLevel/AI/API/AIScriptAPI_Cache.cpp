// The script package "cache": scripts download files into the host's local cache, watch,
// pause, resume and cancel the downloads, upload files, read the properties and the text of
// cached files and empty the cache. Every function goes through the kernel's cache wrappers,
// which answer neutrally (and say so in the log) when the host offers no cache service.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"

namespace
{
using namespace AIScriptAPI;

// The kernel the AI layer was handed when it started; null before, when every function
// answers neutrally.
Kernel *TheKernel()
{
    return AIContext::Get().kernel;
}

// A name, URI or header argument; nil and values without a text give the empty String.
String TextArgument(lua_State *L, int index)
{
    return String(GetStringArgument(L, index));
}

// cache.addFile (sFileName, sFileURI, sOptionalHeader): a missing or nil header is empty.
int CacheAddFile(lua_State *L)
{
    if (Kernel *kernel = TheKernel())
        kernel->AddCacheFile(TextArgument(L, 1), TextArgument(L, 2), TextArgument(L, 3), false);
    return 0;
}

int CacheAddStreamFile(lua_State *L)
{
    if (Kernel *kernel = TheKernel())
        kernel->AddCacheFile(TextArgument(L, 1), TextArgument(L, 2), String(), true);
    return 0;
}

int CacheGetFileStatus(lua_State *L)
{
    Kernel *kernel = TheKernel();
    return PushNumber(L, kernel ? kernel->GetCacheFileStatus(TextArgument(L, 1)) : -1.0f);
}

int CachePauseFileReceiving(lua_State *L)
{
    if (Kernel *kernel = TheKernel())
        kernel->PauseCacheFileReceiving(TextArgument(L, 1));
    return 0;
}

int CacheResumeFileReceiving(lua_State *L)
{
    if (Kernel *kernel = TheKernel())
        kernel->ResumeCacheFileReceiving(TextArgument(L, 1));
    return 0;
}

int CacheCancelFileReceiving(lua_State *L)
{
    if (Kernel *kernel = TheKernel())
        kernel->CancelCacheFileReceiving(TextArgument(L, 1));
    return 0;
}

int CacheSendFile(lua_State *L)
{
    Kernel *kernel = TheKernel();
    return PushBoolean(L, kernel && kernel->SendCacheFile(TextArgument(L, 1), TextArgument(L, 2)));
}

int CacheGetFileSendStatus(lua_State *L)
{
    Kernel *kernel = TheKernel();
    return PushNumber(L, kernel ? kernel->GetCacheFileSendStatus(TextArgument(L, 1)) : -1.0f);
}

int CacheRemoveFile(lua_State *L)
{
    if (Kernel *kernel = TheKernel())
        kernel->RemoveCacheFile(TextArgument(L, 1));
    return 0;
}

int CacheEmpty(lua_State *)
{
    if (Kernel *kernel = TheKernel())
        kernel->EmptyCache();
    return 0;
}

// cache.getFileProperty (sFileName, kProperty): the value, nil when the kernel has none.
int CacheGetFileProperty(lua_State *L)
{
    f32 value = 0.0f;
    Kernel *kernel = TheKernel();
    if (!kernel || !kernel->GetCacheFileProperty(TextArgument(L, 1), GetUnsignedArgument(L, 2), value))
        return PushNil(L);
    return PushNumber(L, value);
}

// The whole text of a file the engine's file search finds (text mode, no separators, so one
// read takes every character up to the end or to a 0xFF byte, the end of every text the
// engine reads); false when it cannot be opened.
bool OpenPath(const String &path, bool binary, File &file)
{
    return !path.IsEmpty() && file.OpenForRead(path.GetBuffer(), binary, "", false, 0, false);
}

// A script's name tried as a plain file must stay below the roots the file search joins it
// to: relative, no ".." component, no scheme and no backslash. Anything else could read
// any file of the host.
bool IsSafePlainFileName(const String &name)
{
    const char *text = name.GetBuffer();
    return FileUtils::IsSafeRelativePath(text) && !std::strstr(text, "://") && !std::strchr(text, '\\');
}

// cache.getFileContentAsString (sFileName): the file in the cache, else the name as a plain
// file of the packs, the host or the data path; "" when neither can be read.
int CacheGetFileContentAsString(lua_State *L)
{
    String text;
    CachePackage::ReadFileContent(TextArgument(L, 1), text);
    return PushString(L, text);
}

const AIFunctionRecord kFunctions[] = {
    {"addFile", CacheAddFile, "", "sFileName, sFileURI, sOptionalHeader", "", 0},
    {"addStreamFile", CacheAddStreamFile, "", "sFileName, sFileURI", "", 0},
    {"getFileStatus", CacheGetFileStatus, "nStatus", "sFileName", "", 0},
    {"pauseFileReceiving", CachePauseFileReceiving, "", "sFileName", "", 0},
    {"resumeFileReceiving", CacheResumeFileReceiving, "", "sFileName", "", 0},
    {"cancelFileReceiving", CacheCancelFileReceiving, "", "sFileName", "", 0},
    {"sendFile", CacheSendFile, "bOK", "sFileName, sFileURI", "", 0},
    {"getFileSendStatus", CacheGetFileSendStatus, "nStatus", "sFileName", "", 0},
    {"removeFile", CacheRemoveFile, "", "sFileName", "", 0},
    {"empty", CacheEmpty, "", "", "", 0},
    {"getFileProperty", CacheGetFileProperty, "...", "sFileName, kProperty", "", 0},
    {"getFileContentAsString", CacheGetFileContentAsString, "sContent", "sFileName", "", 0},
};

const AIConstantRecord kConstants[] = {
    {"kPropertyWidth", AIConstantRecord::kTypeNumber, f32(kCachePropertyWidth), 0},
    {"kPropertyHeight", AIConstantRecord::kTypeNumber, f32(kCachePropertyHeight), 0},
    {"kPropertySize", AIConstantRecord::kTypeNumber, f32(kCachePropertySize), 0},
};

class AIScriptAPI_Cache final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "cache"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Cache package;
} // namespace

bool AIScriptAPI::CachePackage::OpenFile(const String &name, bool binary, File &file)
{
    Kernel *kernel = TheKernel();
    if (kernel && OpenPath(kernel->MakeCacheFileName(name), binary, file))
        return true;
    return IsSafePlainFileName(name) && OpenPath(name, binary, file);
}

bool AIScriptAPI::CachePackage::ReadFileContent(const String &name, String &text)
{
    File file;
    if (!OpenFile(name, false, file))
        return false;
    file.ReadString(text);
    file.Close();
    return true;
}

AIScriptPackage *AIScriptAPI::GetCachePackage()
{
    return &package;
}
