/*
 * Runs the engine's compression wrappers in round trips and against outside implementations:
 * Python's zlib module for zlib streams, and the UCL library's own compressor for NRV2B input. The
 * size argument works in both directions: it goes in as the capacity of the destination and comes
 * back as the number of bytes written, so the tests set it again before each call. Refused calls
 * matter as much as round trips here: short destinations, damaged or cut streams, and UCL
 * compression as a whole.
 */
#include "EngineCore/LowLevel/Core/Compression.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <ucl/ucl.h>
#include <vector>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
// Repeatable bytes that compress but are not a plain repeat: the 251-byte ramp is mixed with a
// value that changes every 97 bytes. At i = 300 this is 49 ^ 3 = 50.
std::vector<u8> Sample(size_t n)
{
    std::vector<u8> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (u8)((i % 251) ^ (i / 97));
    return bytes;
}

std::vector<u8> Zlib(const std::vector<u8> &in)
{
    // Sized by the bound for this input, so compression cannot fail for lack of room; the vector
    // is then cut to the size reported back.
    std::vector<u8> packed(Compression::GetZlibBound(in.size()));
    u32 packedSize = (u32)packed.size();
    EXPECT_TRUE(Compression::CompressZlib(in.data(), (u32)in.size(), packed.data(), &packedSize));
    packed.resize(packedSize);
    return packed;
}

std::vector<u8> Nrv2b(const std::vector<u8> &in)
{
    // UCL has to be initialised before its other functions are used.
    EXPECT_EQ(ucl_init(), UCL_E_OK);
    // Room for input that grows when packed: 30000 bytes get 30000 + 3750 + 256 = 34006.
    std::vector<u8> packed(in.size() + in.size() / 8 + 256);
    ucl_uint packedSize = (ucl_uint)packed.size();
    EXPECT_EQ(ucl_nrv2b_99_compress(in.data(), (ucl_uint)in.size(), packed.data(), &packedSize, nullptr, 10,
                                    nullptr, nullptr),
              UCL_E_OK);
    packed.resize(packedSize);
    return packed;
}

bool HavePython()
{
    // The exit status is zero only if python3 starts and can import zlib; the output is discarded
    // to keep the test log quiet.
    return std::system("python3 -c 'import zlib' >/dev/null 2>&1") == 0;
}
} // namespace

TEST(Compression, ZlibRoundTripAndTightDestinations)
{
    for (size_t n : {1u, 1000u, 200000u})
    {
        std::vector<u8> in = Sample(n);
        std::vector<u8> packed = Zlib(in);
        std::vector<u8> out(n);
        u32 outSize = (u32)n;
        EXPECT_TRUE(Compression::UncompressZlib(packed.data(), (u32)packed.size(), out.data(), &outSize));
        EXPECT_EQ(outSize, n);
        EXPECT_EQ(out, in);

        // One byte short must fail rather than return a cut result. For n = 1 this is a capacity
        // of zero.
        outSize = (u32)n - 1;
        EXPECT_FALSE(Compression::UncompressZlib(packed.data(), (u32)packed.size(), out.data(), &outSize))
            << n;
    }
    // Empty input still packs to a stream with a header and checksum, and unpacking it succeeds
    // with a capacity of zero.
    std::vector<u8> nothing = Zlib(std::vector<u8>());
    u8 none[1];
    u32 noneSize = 0;
    EXPECT_TRUE(Compression::UncompressZlib(nothing.data(), (u32)nothing.size(), none, &noneSize));
    EXPECT_EQ(noneSize, 0u);

    std::vector<u8> packed = Zlib(Sample(5000));
    // Damage in the middle gives either an invalid code or a checksum mismatch, and both have to
    // be reported as failure.
    packed[packed.size() / 2] ^= 0x55;
    std::vector<u8> out(5000);
    u32 outSize = 5000;
    EXPECT_FALSE(Compression::UncompressZlib(packed.data(), (u32)packed.size(), out.data(), &outSize));
    outSize = 5000;
    EXPECT_FALSE(Compression::UncompressZlib(packed.data(), 10, out.data(), &outSize));

    // A destination without room for the packed stream fails instead of overrunning.
    std::vector<u8> in = Sample(5000);
    std::vector<u8> small(8);
    u32 smallSize = 8;
    EXPECT_FALSE(Compression::CompressZlib(in.data(), 5000, small.data(), &smallSize));
}

TEST(Compression, ZlibBlocksInterchangeWithPython)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 with zlib is not installed";
    TestTempDir dir;
    // The length and the formula in Sample are repeated in the script below, so a change to either
    // must be made in both places.
    std::vector<u8> in = Sample(70000);
    std::vector<u8> packed = Zlib(in);
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "engine.z", std::string(packed.begin(), packed.end())));
    // The shell passes the script in double quotes, so the Python code uses single quotes only. It
    // unpacks the engine's stream to a raw file and packs the same sample itself for the way back.
    std::string script =
        "import zlib; "
        "open('" +
        (dir / "engine.raw") + "','wb').write(zlib.decompress(open('" + (dir / "engine.z") +
        "','rb').read())); "
        "open('" +
        (dir / "python.z") +
        "','wb').write(zlib.compress(bytes(((i % 251) ^ (i // 97)) & 255 for i in range(70000)), 6))";
    ASSERT_EQ(std::system(("python3 -c \"" + script + "\"").c_str()), 0);
    EXPECT_EQ(TestTempDir::ReadFile(dir / "engine.raw"), std::string(in.begin(), in.end()));

    std::string fromPython = TestTempDir::ReadFile(dir / "python.z");
    ASSERT_FALSE(fromPython.empty());
    std::vector<u8> out(in.size());
    u32 outSize = (u32)out.size();
    EXPECT_TRUE(Compression::UncompressZlib(fromPython.data(), (u32)fromPython.size(), out.data(), &outSize));
    EXPECT_EQ(out, in);
}

TEST(Compression, UclNrv2bNeedsExactInput)
{
    std::vector<u8> in = Sample(30000);
    std::vector<u8> packed = Nrv2b(in);
    std::vector<u8> out(in.size());
    u32 outSize = (u32)out.size();
    EXPECT_TRUE(Compression::UncompressUCL(packed.data(), (u32)packed.size(), out.data(), &outSize));
    EXPECT_EQ(outSize, in.size());
    EXPECT_EQ(out, in);

    // A trailing byte, a missing last byte and a destination one byte short each have to fail, so
    // a caller must know the exact packed size.
    std::vector<u8> extra = packed;
    extra.push_back(0);
    outSize = (u32)out.size();
    EXPECT_FALSE(Compression::UncompressUCL(extra.data(), (u32)extra.size(), out.data(), &outSize));
    outSize = (u32)out.size();
    EXPECT_FALSE(Compression::UncompressUCL(packed.data(), (u32)packed.size() - 1, out.data(), &outSize));
    outSize = (u32)out.size() - 1;
    EXPECT_FALSE(Compression::UncompressUCL(packed.data(), (u32)packed.size(), out.data(), &outSize));
}

TEST(Compression, UclCompressionIsRefused)
{
    // Static because the lambda captures nothing and could not reach a local variable.
    static std::string warning;
    Log::SetWarningCallback([](u32, const char *text) { warning = text; });
    u8 in[4] = {1, 2, 3, 4}, out[64];
    u32 outSize = sizeof(out);
    EXPECT_FALSE(Compression::CompressUCL(in, 4, out, &outSize));
    // The callback is removed before the check so that warnings from later tests do not end up in
    // this string.
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(warning, "UCL compression not supported anymore, use ZLIB instead...");
}
