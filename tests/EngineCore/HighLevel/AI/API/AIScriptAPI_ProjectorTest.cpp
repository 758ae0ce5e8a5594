// The script package "projector": colour and opacity bytes, the field of view and clip
// distances with their limits, maps chosen by name relative to the running model's folder
// and by type, the map movie's controls, the clip mask bits, and the neutral results of
// handles that name no object and objects without a projector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{
// Scripts act on the fixture's object through its handle, and the tests read the outcome from the
// attribute and the movie directly, so a getter and a setter with the same error cannot hide each
// other.
class AIScriptAPI_ProjectorTest : public ObjectScriptFixture
{
  protected:
    void SetUp() override
    {
        ObjectScriptFixture::SetUp();
        // A model in the folder "Slides", so that map names are relative to it.
        SetUpPackages({AIScriptAPI::GetProjectorPackage()}, "Slides/Api");
        ASSERT_TRUE(object->CreateAttributes(Object::kAttributeProjector, false));
        // Owned by the object: the pointer is valid until the projector attribute is destroyed,
        // and it is not released here.
        projector = static_cast<ObjectProjectorAttributes *>(object->GetAttribute(Object::kKindProjector));
        ASSERT_NE(projector, nullptr);

        ResourceFactory *factory = kernel->GetResourceFactory();
        // Created under their full names, while scripts say just 'Picture' and 'Film'. The test
        // keeps one reference to each, so dropping a map does not destroy it.
        picture = factory->CreateResource(kResourceTexture, String("Slides/Picture"));
        movie = static_cast<MOVMovie *>(factory->CreateResource(kResourceMovie, String("Slides/Film")));
        ASSERT_TRUE(picture && movie);
    }
    void TearDown() override
    {
        // The checks for null are needed because a failed ASSERT can end SetUp before these are
        // set. The attribute goes first, so that the projector lets go of its map before the test
        // gives up its own references. The last test has already destroyed the attribute, and the
        // call is then simply repeated.
        if (object)
            object->DestroyAttributes(Object::kAttributeProjector, false);
        if (picture)
            picture->Release();
        if (movie)
            movie->Release();
        ObjectScriptFixture::TearDown();
    }
    ObjectProjectorAttributes *projector = nullptr;
    Resource *picture = nullptr;
    MOVMovie *movie = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_ProjectorTest, ColourOpacityAngleAndDistances)
{
    // Red is in the highest byte and opacity in the lowest, so the opacity starts as 0x40, or 64 /
    // 255 = 0.25098.
    projector->color = 0x10203040u;
    EXPECT_EQ(RunOne("projector.setColor ( h, 2, -1, 0.5 ) trace ( projector.getColor ( h ) ) "
                     "trace ( projector.getOpacity ( h ) )"),
              "1 0 0.498039 | 0.25098");
    // 2 and -1 are limited to 1 and 0, and 0.5 * 255 = 127.5 is cut to 0x7F, which reads back as
    // 127 / 255 = 0.498039. The opacity byte 0x40 is kept.
    EXPECT_EQ(projector->color, 0xFF007F40u);
    EXPECT_EQ(RunOne("projector.setOpacity ( h, 7 ) trace ( projector.getOpacity ( h ) )"), "1");
    EXPECT_EQ(projector->color, 0xFF007FFFu);
    EXPECT_EQ(RunOne("projector.setOpacity ( h, -1 ) trace ( projector.getColor ( h ) )"), "1 0 0.498039");
    // Opacity is limited to 0 to 1 as well, and setting it leaves the three colour bytes alone.
    EXPECT_EQ(projector->color, 0xFF007F00u);

    const struct
    {
        const char *code;
        // The smallest angle, 0.0572958 degrees, is 0.001 radians, and the largest is 360 degrees.
        // The near distance is held at 0.001 or more, while the far one takes even -5.
        const char *traced;
    } cases[] = {
        {"projector.setFieldOfView ( h, 0 ) trace ( projector.getFieldOfView ( h ) )", "0.0572958"},
        {"projector.setFieldOfView ( h, 720 ) trace ( projector.getFieldOfView ( h ) )", "360"},
        {"projector.setFieldOfView ( h, 45 ) trace ( projector.getFieldOfView ( h ) )", "45"},
        {"projector.setMinClipDistance ( h, 0 ) trace ( projector.getMinClipDistance ( h ) )", "0.001"},
        {"projector.setMinClipDistance ( h, 2.5 ) trace ( projector.getMinClipDistance ( h ) )", "2.5"},
        {"projector.setMaxClipDistance ( h, -5 ) trace ( projector.getMaxClipDistance ( h ) )", "-5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunOne(c.code), c.traced) << c.code;
    // Scripts use degrees and the attribute radians; the factor is pi / 180. The 45 is still there
    // because the cases after it change the clip distances alone.
    EXPECT_NEAR(projector->fieldOfView, 45.0f * 0.017453292f, 1e-6f);
}

TEST_F(AIScriptAPI_ProjectorTest, MapsByNameAndType)
{
    // The numbers do not follow the order of the names here: a pixel map is 5 and a movie 4.
    EXPECT_EQ(
        RunOne(
            "trace ( projector.kMapTypeTexture, projector.kMapTypeTextureClip, projector.kMapTypeRenderMap, "
            "projector.kMapTypePixelMap, projector.kMapTypeMovie )"),
        "1 2 3 5 4");
    // The name is relative to the model's folder.
    Run(objectInstance, "projector.setMap ( this.getObject ( ), 'Picture', projector.kMapTypeTexture )");
    EXPECT_EQ(projector->GetMap(), picture);
    EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeTexture);
    // A type outside 1 to 5, a name that finds nothing, or one outside the folder keep it.
    for (const char *call : {"'Picture', 6", "'Picture', 0", "'Picture', -1", "'Missing', 1",
                             "'Slides/Picture', 1", "'Film', 5.5e9"})
    {
        // 'Slides/Picture' fails because the model's folder is put in front of it again, giving
        // "Slides/Slides/Picture".
        Run(objectInstance, std::string("projector.setMap ( this.getObject ( ), ") + call + " )");
        EXPECT_EQ(projector->GetMap(), picture) << call;
        EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeTexture) << call;
    }
    // The movie functions leave a texture map alone.
    movie->Play();
    // Taken while the movie plays but is not yet the projector's map, so a pause or stop that
    // reached it would change the flags.
    const u32 flags = movie->GetMovieFlags();
    Run(objectInstance,
        "local h = this.getObject ( ) projector.pauseMapMovie ( h ) projector.stopMapMovie ( h )");
    EXPECT_EQ(movie->GetMovieFlags(), flags);
    // The checks of pause and stop below mean something only if the rewind flag is clear
    // beforehand.
    ASSERT_FALSE(movie->HasFlag(MOVMovie::kFlagRewind));

    // 260 keeps its low 8 bits: the movie type.
    const u32 references = movie->GetRefCount();
    Run(objectInstance, "projector.setMap ( this.getObject ( ), 'Film', 260 )");
    EXPECT_EQ(projector->GetMap(), movie);
    EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeMovie);
    EXPECT_EQ(movie->GetRefCount(), references + 1) << "the projector's own reference only";
    // A pause then play continues; a stop rewinds, so the play starts from the beginning.
    Run(objectInstance, "projector.pauseMapMovie ( this.getObject ( ) )");
    EXPECT_TRUE(movie->IsPaused());
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kFlagRewind));
    Run(objectInstance, "projector.playMapMovie ( this.getObject ( ) )");
    EXPECT_FALSE(movie->IsPaused());
    EXPECT_FALSE(movie->HasFlag(MOVMovie::kFlagRewind));
    Run(objectInstance, "projector.stopMapMovie ( this.getObject ( ) )");
    EXPECT_TRUE(movie->IsPaused());
    // A stop is a pause plus this flag, which is how a later play knows to start over.
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kFlagRewind));
    Run(objectInstance, "projector.playMapMovie ( this.getObject ( ) )");
    EXPECT_FALSE(movie->IsPaused());
    // Play ends the pause but leaves the flag standing, so the rewind is still to be done when
    // this call returns.
    EXPECT_TRUE(movie->HasFlag(MOVMovie::kFlagRewind));

    // An empty or missing name drops the map whatever the type.
    Run(objectInstance, "projector.setMap ( this.getObject ( ), '', 4 )");
    EXPECT_EQ(projector->GetMap(), nullptr);
    // The type 4 given with the empty name is not stored: without a map the type becomes none.
    EXPECT_EQ(projector->mapType, ObjectProjectorAttributes::kMapTypeNone);
    // Back to the count from before the map was set, so the projector has released its reference.
    EXPECT_EQ(movie->GetRefCount(), references);
    // The type 9 would be refused with a real name, but with nil the map is dropped before the
    // type matters.
    Run(objectInstance,
        "local h = this.getObject ( ) projector.setMap ( h, 'Picture', 1 ) projector.setMap ( h, nil, 9 )");
    EXPECT_EQ(projector->GetMap(), nullptr);
}

TEST_F(AIScriptAPI_ProjectorTest, ClipMaskBits)
{
    // A new projector has bit 0 set and bit 1 clear, which is the mask 0x0001 that the first case
    // below starts from.
    EXPECT_EQ(RunOne("trace ( projector.getClipMaskBit ( h, 0 ), projector.getClipMaskBit ( h, 1 ) )"),
              "true false");
    const struct
    {
        const char *code;
        // The mask after the case; each case starts from the one before, so their order matters.
        // Bit 16 is outside the mask and changes nothing, while 256 keeps its low 8 bits and acts
        // as bit 0. In the last case 15.5 sets bit 15, giving 0x8001, and -3 acts as 0 and clears
        // bit 0, giving 0x8000.
        u16 mask;
    } cases[] = {
        {"projector.setClipMaskBit ( h, 16, true )", 0x0001},
        {"projector.setClipMaskBit ( h, 256, false )", 0x0000},
        {"projector.setClipMaskBit ( h, 256, true )", 0x0001},
        {"projector.setClipMaskBit ( h, 15.5, 1 ) projector.setClipMaskBit ( h, -3, false )", 0x8000},
    };
    for (const auto &c : cases)
    {
        Run(objectInstance, std::string("local h = this.getObject ( ) ") + c.code);
        EXPECT_EQ(projector->clipMask, c.mask) << c.code;
    }
    projector->clipMask = 0xFFFF;
    // With all 16 bits set, a false can come only from the range check: 16 is out of range,
    // whereas 271 - 256 = 15 is a bit of the mask.
    EXPECT_EQ(RunOne("trace ( projector.getClipMaskBit ( h, 16 ), projector.getClipMaskBit ( h, 271 ) )"),
              "false true");
}

TEST_F(AIScriptAPI_ProjectorTest, BadHandlesAndObjectsWithoutAProjectorGiveNeutralResults)
{
    // A movie as the map lets a stray stopMapMovie show itself through the rewind flag, and a
    // stray setMap through the pointer.
    Run(objectInstance, "projector.setMap ( this.getObject ( ), 'Film', 4 )");
    ASSERT_EQ(projector->GetMap(), movie);
    // Expects a variable o declared in front of it. The values set differ from those the projector
    // holds, so a setter that reached it would be noticed.
    const std::string calls =
        "trace ( projector.getColor ( o ) ) trace ( projector.getOpacity ( o ), projector.getFieldOfView ( o "
        "), "
        "projector.getMinClipDistance ( o ), projector.getMaxClipDistance ( o ), projector.getClipMaskBit ( "
        "o, 0 ) ) "
        "projector.setColor ( o, 0, 0, 0 ) projector.setOpacity ( o, 0 ) projector.setFieldOfView ( o, 10 ) "
        "projector.setMinClipDistance ( o, 9 ) projector.setMaxClipDistance ( o, 9 ) projector.setMap ( o, "
        "'', 4 ) "
        "projector.setMap ( o, 'Picture', 1 ) projector.stopMapMovie ( o ) projector.pauseMapMovie ( o ) "
        "projector.setClipMaskBit ( o, 0, false )";
    const u32 color = projector->color;
    const f32 fieldOfView = projector->fieldOfView;
    for (const char *handle :
         {"nil", "12345", "this.getUser ( )", "testPackage.handle ( 11 )", "testPackage.handle ( 5 )"})
    {
        // Here the neutral results are zeros and false, not nil: three for the colour, four for
        // opacity, angle and distances, and false for the mask bit.
        EXPECT_EQ(RunOne(std::string("local o = ") + handle + " " + calls), "0 0 0 | 0 0 0 0 false")
            << handle;
        EXPECT_EQ(projector->GetMap(), movie) << handle;
        EXPECT_FALSE(movie->HasFlag(MOVMovie::kFlagRewind)) << handle;
    }
    EXPECT_EQ(projector->color, color);
    EXPECT_EQ(projector->fieldOfView, fieldOfView);
    EXPECT_EQ(projector->clipMask, 0x0001);
    // The object stays and its handle is still good, which leaves the missing projector as the
    // reason for the neutral results. The projector pointer must not be used after this.
    object->DestroyAttributes(Object::kAttributeProjector, false);
    EXPECT_EQ(RunOne("local o = h " + calls), "0 0 0 | 0 0 0 0 false");
}
