// The package "cache": what its script functions and native callbacks share.
#pragma once

class File;
class String;

namespace AIScriptAPI
{
namespace CachePackage
{
// The whole text of the cache file of that name, else of the name as a plain file of the
// packs, the host or the data path (a safe relative name only); false when neither opens.
bool ReadFileContent(const String &name, String &text);
// Opens the cache file of that name for reading, else the name as a plain file by the same
// rule; false when neither opens.
bool OpenFile(const String &name, bool binary, File &file);
} // namespace CachePackage
} // namespace AIScriptAPI
