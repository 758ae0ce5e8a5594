// What each fuzz target does with one input, shared by the libFuzzer programs (one per
// target, scripts/fuzz.sh) and the unit test that replays the committed inputs. Every
// target feeds the bytes to one reader of outside data; a crash, a sanitizer report, a
// leak or a trap on a broken promise is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

class Game;
class GameManager;
class GamePlayer;
class GFXDevice;
class GFXMesh;
class NetworkManager;
class Resource;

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
// Removes a file of the data folder, so that the next input does not find it.
void RemoveDataFile(const char *relative);
// The kernel's graphics device, opened once on a small headless window as the player opens
// it (Mesa's software renderer); null when it cannot be opened.
GFXDevice *InitDevice();
// A resource as the engine gets it from a pack by name: found, or loaded by the resource
// factory (which resolves the names its file holds from the file's folder). The caller
// holds one reference; null when it does not load.
Resource *GetNamedResource(uint32_t type, const char *name);
// Completes the background loads the factory holds (JPEG textures decoding on their thread).
void FinishBackgroundLoads();
// The resources the material, clip, font and HUD inputs name, written once by their writers
// below the data folder: the texture, texture clip, render map, pixel map and bitmap font
// named "Stone".
void WriteNamedResources();
// Inputs that hold several files: each but the last behind a 16-bit little-endian length (cut
// to the bytes left), the last taking the rest. Takes the next file from the front.
std::string TakePart(const uint8_t *&data, size_t &size);
// The same layout written, for the seeds.
std::string JoinParts(std::initializer_list<std::string> parts);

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
void RunContentName(const uint8_t *data, size_t size);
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
// Multiplayer frames received by a client and by a serving player, processed by updates.
void RunQMBINFrames(const uint8_t *data, size_t size);
void RunFont(const uint8_t *data, size_t size);
void RunEffect(const uint8_t *data, size_t size);
void RunAnimClip(const uint8_t *data, size_t size);
// A texture file of the kind the first byte picks (TGA, DDS, DDZ, JPEG, PVR, ETC), loaded as
// a named texture under device capabilities the second byte picks, so that Create decodes
// DXT, converts layouts and builds mip chains.
void RunTexture(const uint8_t *data, size_t size);
void RunMaterial(const uint8_t *data, size_t size);
void RunTextureClip(const uint8_t *data, size_t size);
// A pixel map file, then a texture file (kind by its first byte) its brushes are made from.
void RunPixelMap(const uint8_t *data, size_t size);
void RunRenderMap(const uint8_t *data, size_t size);
void RunAIModel(const uint8_t *data, size_t size);
// A bank file, then the clip file it names as "Fuzz", played through a controller's blend.
void RunAnimBank(const uint8_t *data, size_t size);
void RunHUDTemplate(const uint8_t *data, size_t size);
// Command texts of one action, one a line, instantiated in a template of a few components.
void RunHUDCommands(const uint8_t *data, size_t size);
// A game bound to the client's game manager and network manager, as the player runs it.
struct ClientSession
{
    ClientSession();
    ~ClientSession();
    ClientSession(const ClientSession &) = delete;
    ClientSession &operator=(const ClientSession &) = delete;
    // The game's first user, whose environment the environment targets work on.
    GamePlayer *User() const;

    Game *game;
    GameManager *manager;
    NetworkManager *network;
};
// An environment document as the environment server replies, applied to the game's user,
// then saved to its local file and read back.
void RunEnvironmentReply(const uint8_t *data, size_t size);
// A local player environment file (.qms) loaded, merged and saved.
void RunEnvironmentFile(const uint8_t *data, size_t size);
// A plug-in manifest in a pack opened with a plug-in folder, then read by the game's loader.
void RunPluginManifest(const uint8_t *data, size_t size);
void RunHeightMap(const uint8_t *data, size_t size);
// A terrain chunk's height block record, a layer's mask list with and without masks, then a
// chunk record with its instance lists.
void RunTerrainRecords(const uint8_t *data, size_t size);
// A terrain version byte, then a material, a vegetation and a curve layer record.
void RunTerrainLayers(const uint8_t *data, size_t size);
void RunEnvironmentDocument(const uint8_t *data, size_t size);
void RunHTTPResponse(const uint8_t *data, size_t size);
// An edition data file loaded, read through every view, then saved and loaded back.
void RunEditionFile(const uint8_t *data, size_t size);

// What a peer sends, through a multiplayer connection's whole processing: as a client
// receives it, as a serving player receives it from one client with another to relay to,
// and as the voice of a peer, which must reach the stream decoder.
void RunQMBINConnection(const uint8_t *data, size_t size);
// A response as a server sends it, through an HTTP request's socket reader.
void RunHTTPTransfer(const uint8_t *data, size_t size);

// Writes one seed input of a target (MakeSeeds); the network targets' seeds come through it.
typedef void (*SeedWriter)(const char *target, const char *name, const std::string &bytes);
void NetworkSeeds(SeedWriter seed);

// A sound file of any kind (WAV, AU, VAG, Ogg Vorbis) loaded by name and played on the
// kernel's sound device (OpenAL Soft's null driver).
void RunSoundFile(const uint8_t *data, size_t size);
// A sound bank file, then the sound file its records name as "Fuzz", each mapped sound played.
void RunSoundBank(const uint8_t *data, size_t size);
// A music file loaded by name, played from a quarter of its length and refilled.
void RunMusic(const uint8_t *data, size_t size);
// A Theora movie (with its Vorbis track) loaded by name, its steps run on this thread.
void RunMovie(const uint8_t *data, size_t size);
void SoundSeeds(SeedWriter seed);
// The regression inputs of the sound and movie targets, written as SoundSeeds writes seeds.
void SoundRegressions(SeedWriter regression);
} // namespace fuzz
