// The manifest of a native plug-in file: "Manifest.xml" in the plug-in's folder.
#pragma once

class String;

// Reads and checks the manifest at `path`: the plug-in name, the library file for this
// platform and, in an embedded client, a valid certificate. True when it is accepted, with
// both outputs set; false after a warning naming the manifest (the outputs are written
// only once the library file name has been found).
bool ParseNativePluginManifest(const String &path, String &outName, String &outLibraryFile);
