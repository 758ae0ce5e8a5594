// What each fuzz target does with one input, shared by the libFuzzer programs (one per
// target, scripts/fuzz.sh) and the unit test that replays the committed inputs. Every
// target feeds the bytes to one reader of outside data; a crash, a sanitizer report, a
// leak or a trap on a broken promise is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class GFXMesh;

namespace fuzz
{
typedef void (*RunFunction)(const uint8_t *data, size_t size);

struct Target
{
    const char *name;
    RunFunction run;
    // Longest input worth trying: past it the reader only does more of the same.
    size_t maxLength;
};

// Every target, ending with a null name.
extern const Target kTargets[];
const Target *FindTarget(const char *name);

// Started once: the kernel, its resource factory and file manager, a private data folder
// and a silent log.
void InitEngine();
// The private data folder, and a file of it holding `size` bytes (its full path).
const std::string &DataFolder();
std::string WriteDataFile(const char *relative, const uint8_t *data, size_t size);

void RunPack(const uint8_t *data, size_t size);
void RunXML(const uint8_t *data, size_t size);
void RunTGA(const uint8_t *data, size_t size);
void RunBMP(const uint8_t *data, size_t size);
void RunDDS(const uint8_t *data, size_t size);
void RunJPEG(const uint8_t *data, size_t size);
void RunETC1(const uint8_t *data, size_t size);
void RunPVR(const uint8_t *data, size_t size);
void RunLuaSource(const uint8_t *data, size_t size);
void RunLuaChunk(const uint8_t *data, size_t size);
void RunPattern(const uint8_t *data, size_t size);
void RunGameFile(const uint8_t *data, size_t size);
void RunFileStream(const uint8_t *data, size_t size);
void RunScriptValue(const uint8_t *data, size_t size);
void RunCacheEntry(const uint8_t *data, size_t size);
void RunText(const uint8_t *data, size_t size);
void RunMeshBuffers(const uint8_t *data, size_t size);
void RunMesh(const uint8_t *data, size_t size);
void RunSkeleton(const uint8_t *data, size_t size);
void RunSceneFile(const uint8_t *data, size_t size);
void RunObjectRecord(const uint8_t *data, size_t size);
void RunModelFile(const uint8_t *data, size_t size);
void RunSectorTree(const uint8_t *data, size_t size);
void RunNavigationMesh(const uint8_t *data, size_t size);
// A scene file's lightmap block, read for a scene of two objects with shapes.
void RunLightmaps(const uint8_t *data, size_t size);
void RunMessageRecords(const uint8_t *data, size_t size);
void RunProgramText(const uint8_t *data, size_t size);
// The version byte, then the mesh instance stream of that object record version.
void RunMeshInstance(const uint8_t *data, size_t size);

// The mesh and material that mesh instance inputs name: a mesh of two quads, made once.
const char *const kMeshInstanceTargetMesh = "FuzzInstance";
const char *const kMeshInstanceTargetMaterial = "FuzzInstance";
GFXMesh *MeshInstanceTargetMesh();
void RunQueueRecordFrames(const uint8_t *data, size_t size);
void RunFont(const uint8_t *data, size_t size);
void RunEffect(const uint8_t *data, size_t size);
void RunAnimClip(const uint8_t *data, size_t size);
void RunEnvironmentDocument(const uint8_t *data, size_t size);
void RunHTTPResponse(const uint8_t *data, size_t size);

// Writes one seed input of a target (MakeSeeds); the network targets' seeds come through it.
typedef void (*SeedWriter)(const char *target, const char *name, const std::string &bytes);
void NetworkSeeds(SeedWriter seed);
} // namespace fuzz
