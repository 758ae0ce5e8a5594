// The manifest beside a native plug-in: its name, its library file for this platform and
// its certificate.
#pragma once

class String;

// Reads "Manifest.xml" at `path`. True when the manifest is accepted, with the plug-in
// name and the library file name written; false, with a warning on the load/save channel
// naming the manifest, when it is refused. A certificate is mandatory only for an
// embedded client; a standalone one reports a missing or invalid certificate and goes on.
bool ParseNativePluginManifest(const String &path, String &outName, String &outLibraryFile);
