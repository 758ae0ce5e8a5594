// The script package "mesh" from Lua loops that the engine runs in an AI handler:
// mesh.setSubsetVertexPosition over locked buffers of 1,000, 10,000 and 100,000 vertices in
// ns per call (goal: flat with the vertex count), beside a Lua call of an empty C function
// in the same state and run; and mesh.computeSubsetVertexNormals at 179 degrees (smooth
// normals over the indexed triangles) on grids of about 8,000, 32,000 and 130,000 triangles
// in ms (goal: linear in the triangle count).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "GridMeshSupport.h"
#include "ScriptBenchSupport.h"

namespace
{
// Does nothing: the cost of a Lua call of a C function.
int Empty(lua_State *)
{
    return 0;
}

// The mesh "Bench/Mesh" of one subset, which the scripts reach by name.
GFXMesh *MakeMesh()
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateResource(kResourceMesh, String("Bench/Mesh")));
    if (mesh && !mesh->AddSubset())
    {
        mesh->Release();
        return nullptr;
    }
    return mesh;
}

// Seconds per call of `statement` (i counting from 0) over `calls` calls, with h naming the
// mesh; the best of five runs.
double PerCall(ScriptBench &bench, const std::string &statement, long calls)
{
    return bench.Best("local h = mesh.getResourceHandle ( 'Bench/Mesh' ) for i = 0, " +
                      std::to_string(calls - 1) + " do " + statement + " end") /
           double(calls);
}

void BM_MeshCalls(benchmark::State &state)
{
    ScriptBench bench;
    GFXMesh *mesh = nullptr;
    if (!bench.Start({AIScriptAPI::GetMeshPackage()}) || !(mesh = MakeMesh()))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    lua_register(bench.GetLuaState(), "empty", Empty);
    for (auto _ : state)
    {
        const long sizes[3] = {1000, 10000, 100000};
        double empty = 1e30, position[3] = {1e30, 1e30, 1e30};
        // Two rounds over the three sizes, the best of each kept, so that no size pays for
        // the warm-up alone.
        for (int round = 0; round < 2; ++round)
        {
            for (int s = 0; s < 3; ++s)
            {
                const std::string count = std::to_string(sizes[s]);
                bench.Run("local h = mesh.getResourceHandle ( 'Bench/Mesh' )\n"
                          "mesh.createSubsetVertexBuffer ( h, 0, " +
                          count + " ) mesh.lockSubsetVertexBuffer ( h, 0, mesh.kLockModeWrite )");
                const double e = PerCall(bench, "empty ( h, 0, i, i, 0, 1 )", sizes[s]) * 1e9;
                const double p =
                    PerCall(bench, "mesh.setSubsetVertexPosition ( h, 0, i, i, 0, 1 )", sizes[s]) * 1e9;
                empty = e < empty ? e : empty;
                position[s] = p < position[s] ? p : position[s];
            }
        }
        state.SetIterationTime(position[2] * 1e-9);
        for (int s = 0; s < 3; ++s)
            std::printf("%6ld vertices: mesh.setSubsetVertexPosition %.1f ns per call\n", sizes[s],
                        position[s]);
        std::printf("empty C function: %.1f ns per call; 100,000 against 1,000 vertices: %.2f x (goal: flat, "
                    "about 1)\n",
                    empty, position[0] > 0 ? position[2] / position[0] : 0.0);

        // Smooth normals on grids; each run starts from a fresh grid so that every run does
        // the same work.
        const u32 sides[3] = {64, 128, 256};
        double normals[3] = {1e30, 1e30, 1e30};
        for (int round = 0; round < 2; ++round)
        {
            for (int s = 0; s < 3; ++s)
            {
                for (int run = 0; run < 3; ++run)
                {
                    FillGrid(mesh->GetSubset(0), sides[s], sides[s], 0.0f);
                    const double seconds = bench.Run(
                        "mesh.computeSubsetVertexNormals ( mesh.getResourceHandle ( 'Bench/Mesh' ), 0, "
                        "179 )");
                    if (seconds >= 0 && seconds * 1e3 < normals[s])
                        normals[s] = seconds * 1e3;
                }
            }
        }
        for (int s = 0; s < 3; ++s)
        {
            const u32 triangles = (sides[s] - 1) * (sides[s] - 1) * 2;
            std::printf("%6u triangles: mesh.computeSubsetVertexNormals ( 179 ) %.2f ms (%.1f us per 1,000 "
                        "triangles)\n",
                        triangles, normals[s], normals[s] * 1e6 / triangles);
        }
        const double small = normals[0] / ((sides[0] - 1) * (sides[0] - 1) * 2.0);
        const double large = normals[2] / ((sides[2] - 1) * (sides[2] - 1) * 2.0);
        std::printf("per triangle, 130,050 against 7,938 triangles: %.2f x (goal: linear, about 1)\n",
                    small > 0 ? large / small : 0.0);
    }
    mesh->Release();
    bench.Stop();
}
BENCHMARK(BM_MeshCalls)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
} // namespace
