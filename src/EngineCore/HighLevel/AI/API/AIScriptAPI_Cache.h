// The package "cache": what its script functions and native callbacks share.
#pragma once

class String;

namespace AIScriptAPI
{
namespace CachePackage
{
// The whole text of the cache file of that name, else of the name as a plain file of the
// packs, the host or the data path (a safe relative name only); false when neither opens.
bool ReadFileContent(const String &name, String &text);
} // namespace CachePackage
} // namespace AIScriptAPI
