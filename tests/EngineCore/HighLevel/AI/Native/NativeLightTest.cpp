// The native callbacks of the light, sensor and projector packages: their edge cases as a
// plug-in calls them through its table, and each beside its script twin from Lua on the
// same objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Builds objects with chosen attributes and reads those attributes directly, so that a callback is
// checked against the stored fields and not only against another callback. The tags let Lua code
// reach the same objects by name.
class NativeLightTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetLightPackage(), AIScriptAPI::GetSensorPackage(),
                          AIScriptAPI::GetProjectorPackage()});
        // Needs the Lua state L, so it comes after the base set-up.
        tags = std::make_unique<ScriptTaggedObjects>(L);
    }
    void TearDown() override
    {
        // The tags were built on L, so they go before the base fixture is torn down.
        tags.reset();
        QelTestPluginFixture::TearDown();
    }
    QelX::AIVariable HandleOn(Object *target)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    }
    // The slot as text, ready to be put into Lua code as the first argument of qeltest.call.
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }
    // A new object with the attributes of the mask.
    Object *WithAttributes(u32 mask)
    {
        Object *made = NewObject();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(made->CreateAttributes(mask, false));
        return made;
    }
    static ObjectLightAttributes *Light(Object *of)
    {
        return static_cast<ObjectLightAttributes *>(of->GetAttribute(Object::kKindLight));
    }
    static ObjectSensorAttributes *Sensors(Object *of)
    {
        // The cast keeps a null pointer null, so the result is null once the sensors are gone. The
        // twin test relies on that after sensor.removeAll.
        return static_cast<ObjectSensorAttributes *>(of->GetAttribute(Object::kKindSensor));
    }
    static ObjectProjectorAttributes *Projector(Object *of)
    {
        return static_cast<ObjectProjectorAttributes *>(of->GetAttribute(Object::kKindProjector));
    }
    // An object with `count` sensors, sensor i with the ID 10 + i.
    Object *WithSensors(u32 count)
    {
        Object *made = WithAttributes(Object::kAttributeSensor);
        for (u32 i = 0; i < count; ++i)
        {
            s32 index = -1;
            EXPECT_TRUE(Sensors(made)->AddSensor(index));
            // AddSensor reports the new index, and the ID is set through it. IDs are bytes, so
            // they stay distinct up to 246 sensors, the last one having 255.
            Sensors(made)->SetSensorID(u32(index), u8(10 + i));
        }
        return made;
    }

    // Held by pointer because it can only be built once SetUp has made L.
    std::unique_ptr<ScriptTaggedObjects> tags;
};

// Getters that answer nil on failure, and every getter's result on an object without the
// attribute, on a bad handle and on a handle of another kind.
TEST_F(NativeLightTest, FailuresGiveTheNeutralResults)
{
    Object *plain = NewObject();
    // The loop below asks for a new object handle in each of its 13 rows, so a margin of 100 keeps
    // this value beyond the handles made in the meantime.
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 100);
    // Points at the same plain object but carries the scene kind.
    const QelX::AIVariable sceneKind = NativeHandle(engine->CreateHandle(kAIHandleScene, plain, false));
    const struct
    {
        NativeAPIIdentifier identifier;
        const char *neutral;
    } rows[] = {
        {kNativeAPI_light_getType, "nil"},           {kNativeAPI_light_isActive, "b0"},
        {kNativeAPI_light_getColor, "n0 n0 n0"},     {kNativeAPI_light_getClipMaskBit, "b0"},
        {kNativeAPI_sensor_getCount, "n0"},          {kNativeAPI_sensor_isActiveAt, "b0"},
        {kNativeAPI_sensor_getIDAt, "nil"},          {kNativeAPI_sensor_getShapeTypeAt, "nil"},
        {kNativeAPI_sensor_getMaskBitAt, "b0"},      {kNativeAPI_projector_getOpacity, "n0"},
        {kNativeAPI_projector_getFieldOfView, "n0"}, {kNativeAPI_projector_getColor, "n0 n0 n0"},
        {kNativeAPI_projector_getClipMaskBit, "b0"},
    };
    for (const auto &r : rows)
    {
        // Each getter gets the handle and two zeros, so one call form serves getters that take no
        // index, an index, or an index and a bit.
        for (const QelX::AIVariable &h : {HandleOn(plain), bad, sceneKind})
            EXPECT_EQ(Call(r.identifier, {h, NativeNumber(0), NativeNumber(0)}), r.neutral)
                << Slot(r.identifier) << " " << NativeDescribe(h);
    }
    // Index and bit rows: an index at the count, a bit of 16 or more.
    Object *two = WithSensors(2);
    const QelX::AIVariable s = HandleOn(two);
    EXPECT_EQ(Call(kNativeAPI_sensor_getCount, {s}), "n2");
    // WithSensors numbers from 10, so sensor 1 has ID 11. Index 2 equals the count and is the
    // first one out of range.
    EXPECT_EQ(Call(kNativeAPI_sensor_getIDAt, {s, NativeNumber(1)}), "n11");
    EXPECT_EQ(Call(kNativeAPI_sensor_getIDAt, {s, NativeNumber(2)}), "nil");
    EXPECT_EQ(Call(kNativeAPI_sensor_getShapeTypeAt, {s, NativeNumber(2)}), "nil");
    // Nothing has set a shape on this sensor, so 1 is the type a new sensor starts with.
    EXPECT_EQ(Call(kNativeAPI_sensor_getShapeTypeAt, {s, NativeNumber(0)}), "n1");
    EXPECT_EQ(Call(kNativeAPI_sensor_isActiveAt, {s, NativeNumber(2)}), "b0");
    // -1 converts to 0: sensor 0.
    Sensors(two)->SetSensorActive(1, false);
    EXPECT_EQ(Call(kNativeAPI_sensor_isActiveAt, {s, NativeNumber(-1)}), "b1");
    // With sensor 0 off too, the answer must change. Together with the "b1" above, where only
    // sensor 1 was off, this shows that -1 really reads sensor 0.
    Sensors(two)->SetSensorActive(0, false);
    EXPECT_EQ(Call(kNativeAPI_sensor_isActiveAt, {s, NativeNumber(-1)}), "b0");
}

TEST_F(NativeLightTest, LightFlagsClipMaskAndColour)
{
    Object *lit = WithAttributes(Object::kAttributeLight);
    ObjectLightAttributes *light = Light(lit);
    const QelX::AIVariable h = HandleOn(lit);
    // The masks expected below build on this starting bit, so the test stops here if a new light
    // has another mask.
    ASSERT_EQ(light->clipMaskBits, 0x0001);
    Call(kNativeAPI_light_setClipMaskBit, {h, NativeNumber(3), NativeBoolean(true)});
    // Bit 3 is 0x0008, added to the starting 0x0001.
    EXPECT_EQ(light->clipMaskBits, 0x0009);
    // The mask has bits 0 to 15, so bit 16 must change nothing, whether it is set or cleared.
    Call(kNativeAPI_light_setClipMaskBit, {h, NativeNumber(16), NativeBoolean(true)});
    Call(kNativeAPI_light_setClipMaskBit, {h, NativeNumber(16), NativeBoolean(false)});
    EXPECT_EQ(light->clipMaskBits, 0x0009);
    // With each bit set, "b0" for bit 20 can only come from the range: if 20 wrapped round to bit
    // 4, the answer would be "b1".
    light->clipMaskBits = 0xFFFF;
    EXPECT_EQ(Call(kNativeAPI_light_getClipMaskBit, {h, NativeNumber(20)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_light_getClipMaskBit, {h, NativeNumber(15)}), "b1");
    Call(kNativeAPI_light_setClipMaskBit, {h, NativeNumber(0), NativeBoolean(false)});
    EXPECT_EQ(light->clipMaskBits, 0xFFFE);

    light->type = ObjectLightAttributes::kTypeDirectional;
    // Overwrites the flags as a whole, which also clears the active flag, so isActive answers "b0"
    // below.
    light->flags = ObjectLightAttributes::kFlagDynamic;
    EXPECT_EQ(Call(kNativeAPI_light_getType, {h}), "n2");
    EXPECT_EQ(Call(kNativeAPI_light_isDynamic, {h}), "b1");
    EXPECT_EQ(Call(kNativeAPI_light_isActive, {h}), "b0");
    Call(kNativeAPI_light_setActive, {h, NativeBoolean(true)});
    // Switching the light on adds its own flag and must leave the dynamic flag in place.
    EXPECT_EQ(light->flags, u32(ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive));
    // A nil counts as false, so this switches the light off.
    Call(kNativeAPI_light_setActive, {h, NativeNil()});
    EXPECT_EQ(light->flags, u32(ObjectLightAttributes::kFlagDynamic));

    // Each channel is clamped to 0 to 1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5
    // and so 0x7F, 0.999 gives 254.7 and so 0xFE. Red is the highest byte, and the lowest byte
    // becomes 0xFF.
    const struct
    {
        f32 r, g, b;
        u32 stored;
    } colours[] = {{1.0f, 0.5f, 0.0f, 0xFF7F00FFu}, {2.0f, -1.0f, 0.999f, 0xFF00FEFFu}};
    for (const auto &c : colours)
    {
        // The lowest byte starts at 0, so the 0xFF expected there must come from the setter.
        light->color = 0x12345600u;
        Call(kNativeAPI_light_setColor, {h, NativeNumber(c.r), NativeNumber(c.g), NativeNumber(c.b)});
        EXPECT_EQ(light->color, c.stored) << c.r << " " << c.g << " " << c.b;
    }
    // Reads what the second row stored: blue is 254 / 255, which is 0.996078.
    EXPECT_EQ(Call(kNativeAPI_light_getColor, {h}), "n1 n0 n0.996078");
}

TEST_F(NativeLightTest, SensorsAreSwitchedMaskedAndRemoved)
{
    Object *two = WithSensors(2);
    const QelX::AIVariable s = HandleOn(two);
    // Both directions are tried, so sensors that merely start active cannot make the test pass.
    Call(kNativeAPI_sensor_setAllActive, {s, NativeBoolean(false)});
    EXPECT_FALSE(Sensors(two)->GetSensor(0).IsActive());
    EXPECT_FALSE(Sensors(two)->GetSensor(1).IsActive());
    Call(kNativeAPI_sensor_setAllActive, {s, NativeBoolean(true)});
    EXPECT_TRUE(Sensors(two)->GetSensor(1).IsActive());

    Call(kNativeAPI_sensor_setCategoryBitAt, {s, NativeNumber(1), NativeNumber(4), NativeBoolean(true)});
    Call(kNativeAPI_sensor_setMaskBitAt, {s, NativeNumber(1), NativeNumber(0), NativeBoolean(false)});
    // Bit 16 lies beyond the 16-bit mask, and the next call names sensor 2 of two; neither may
    // change anything.
    Call(kNativeAPI_sensor_setMaskBitAt, {s, NativeNumber(1), NativeNumber(16), NativeBoolean(true)});
    Call(kNativeAPI_sensor_setCategoryBitAt, {s, NativeNumber(2), NativeNumber(5), NativeBoolean(true)});
    // Bit 4 is 0x0010, added to the starting 0x0001. Sensor 0 still has 0x0001 below, so neither
    // this call nor the one with index 2 reached it.
    EXPECT_EQ(Sensors(two)->GetSensor(1).categoryBits, 0x0011);
    EXPECT_EQ(Sensors(two)->GetSensor(1).maskBits, 0x0000);
    EXPECT_EQ(Sensors(two)->GetSensor(0).categoryBits, 0x0001);
    EXPECT_EQ(Call(kNativeAPI_sensor_getCategoryBitAt, {s, NativeNumber(1), NativeNumber(4)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_sensor_getCategoryBitAt, {s, NativeNumber(0), NativeNumber(4)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_sensor_getMaskBitAt, {s, NativeNumber(0), NativeNumber(0)}), "b1");

    // Without sensors nothing is made; removing all takes the attribute too.
    Object *none = NewObject();
    Call(kNativeAPI_sensor_setAllActive, {HandleOn(none), NativeBoolean(true)});
    EXPECT_FALSE(none->HasAttributes(Object::kAttributeSensor));
    Call(kNativeAPI_sensor_removeAll, {s});
    EXPECT_FALSE(two->HasAttributes(Object::kAttributeSensor));
    EXPECT_EQ(two->GetAttribute(Object::kKindSensor), nullptr);
    // The handle made before the removal still works, and the count falls back to the neutral 0.
    EXPECT_EQ(Call(kNativeAPI_sensor_getCount, {s}), "n0");
}

TEST_F(NativeLightTest, ProjectorOpacityAngleAndColour)
{
    Object *lamp = WithAttributes(Object::kAttributeProjector);
    ObjectProjectorAttributes *projector = Projector(lamp);
    const QelX::AIVariable h = HandleOn(lamp);
    EXPECT_EQ(Call(kNativeAPI_projector_getFieldOfView, {h}), "n30");
    // An angle of 0 is raised to 0.001.
    Call(kNativeAPI_projector_setFieldOfView, {h, NativeNumber(0)});
    EXPECT_EQ(projector->fieldOfView, 0.001f);
    // The minimum distance is raised to 0.001 like the angle, while the maximum is kept as given,
    // so -3 comes back.
    Call(kNativeAPI_projector_setMinClipDistance, {h, NativeNumber(-2)});
    Call(kNativeAPI_projector_setMaxClipDistance, {h, NativeNumber(-3)});
    EXPECT_EQ(Call(kNativeAPI_projector_getMinClipDistance, {h}), "n0.001");
    EXPECT_EQ(Call(kNativeAPI_projector_getMaxClipDistance, {h}), "n-3");

    // The opacity is clamped to 0 to 1, multiplied by 255 and cut: 0.5 gives 127.5 and so 127.
    const struct
    {
        f32 opacity;
        u32 byte;
    } opacities[] = {{0.5f, 127}, {2.0f, 255}, {-1.0f, 0}};
    for (const auto &o : opacities)
    {
        // Sets the colour anew in each row: 336699 must survive, and only the lowest byte AA may
        // be replaced.
        projector->SetColor(0x336699AAu);
        Call(kNativeAPI_projector_setOpacity, {h, NativeNumber(o.opacity)});
        EXPECT_EQ(projector->color, 0x33669900u | o.byte) << o.opacity;
    }
    // The last row, clamped from -1, left the opacity byte at 0.
    EXPECT_EQ(Call(kNativeAPI_projector_getOpacity, {h}), "n0");

    // The opacity byte survives the colour setter whatever it is.
    for (u32 byte = 0; byte < 256; ++byte)
    {
        projector->SetColor(0x00000000u | byte);
        Call(kNativeAPI_projector_setColor, {h, NativeNumber(1), NativeNumber(0.5f), NativeNumber(0)});
        // ASSERT stops at the first byte that fails instead of reporting up to 256 failures.
        ASSERT_EQ(projector->color, 0xFF7F0000u | byte) << byte;
    }
    // Green was stored as 0x7F, and 127 / 255 is 0.498039.
    EXPECT_EQ(Call(kNativeAPI_projector_getColor, {h}), "n1 n0.498039 n0");
    Call(kNativeAPI_projector_setClipMaskBit, {h, NativeNumber(2), NativeBoolean(true)});
    // Bit 2 is 0x0004, added to the starting 0x0001.
    EXPECT_EQ(projector->clipMask, 0x0005);

    // Without the attribute both colour setters change nothing.
    Object *lit = WithAttributes(Object::kAttributeLight);
    // Crossed over on purpose: the projector setter gets an object with only a light, and the
    // light setter one with only a projector.
    const u32 lightColour = Light(lit)->color;
    Call(kNativeAPI_projector_setColor, {HandleOn(lit), NativeNumber(0), NativeNumber(0), NativeNumber(0)});
    Call(kNativeAPI_light_setColor, {h, NativeNumber(0), NativeNumber(0), NativeNumber(0)});
    EXPECT_EQ(Light(lit)->color, lightColour);
    // The light setter was given black, so the FF7F00 from the loop would be gone had it written
    // to the projector. The opacity byte is masked out.
    EXPECT_EQ(projector->color & 0xFFFFFF00u, 0xFF7F0000u);
}

// Movie controls act on a movie map only: pause sets the paused flag, stop the paused and
// rewind flags, play clears the paused flag.
TEST_F(NativeLightTest, MapMovieControls)
{
    Object *lamp = WithAttributes(Object::kAttributeProjector);
    ObjectProjectorAttributes *projector = Projector(lamp);
    const QelX::AIVariable h = HandleOn(lamp);
    ResourceFactory *factory = kernel->GetResourceFactory();
    auto *picture = static_cast<GFXTexture *>(factory->CreateResource(kResourceTexture, String("Picture")));
    auto *movie = static_cast<MOVMovie *>(factory->CreateResource(kResourceMovie, String("Film")));
    ASSERT_TRUE(picture && movie);
    // Played first, so that the flags kept below are those of a running movie without the paused
    // flag.
    movie->Play();
    // With a texture as the map there is no movie to control, so pause and stop must leave the
    // film's flags as they were.
    projector->SetTextureMap(picture);
    const u32 flags = movie->GetMovieFlags();
    Call(kNativeAPI_projector_pauseMapMovie, {h});
    Call(kNativeAPI_projector_stopMapMovie, {h});
    EXPECT_EQ(movie->GetMovieFlags(), flags);

    projector->SetMovieMap(movie);
    Call(kNativeAPI_projector_pauseMapMovie, {h});
    EXPECT_EQ(movie->GetMovieFlags(), flags | MOVMovie::kFlagPaused);
    Call(kNativeAPI_projector_playMapMovie, {h});
    // Play must bring back exactly the flags from before the pause, not just clear the paused one.
    EXPECT_EQ(movie->GetMovieFlags(), flags);
    Call(kNativeAPI_projector_stopMapMovie, {h});
    EXPECT_EQ(movie->GetMovieFlags(), flags | MOVMovie::kFlagPaused | MOVMovie::kFlagRewind);
    Call(kNativeAPI_projector_playMapMovie, {h});
    // After a stop only the paused flag is checked; whether the rewind flag is still set is left
    // open here.
    EXPECT_FALSE(movie->IsPaused());

    // The projector goes first, while the test still holds both maps. Only then does the test
    // release the two resources it got from CreateResource.
    lamp->DestroyAttributes(Object::kAttributeProjector, false);
    picture->Release();
    movie->Release();
}

// Getters through qeltest.call against their script functions give the same text; setters
// run natively on one object and from Lua on its twin leave both alike.
TEST_F(NativeLightTest, TwinsGiveTheSameResults)
{
    // One object with all three attributes can serve each row, whichever package it belongs to.
    const u32 all = Object::kAttributeLight | Object::kAttributeSensor | Object::kAttributeProjector;
    Object *a = WithAttributes(all);
    s32 index = -1;
    ASSERT_TRUE(Sensors(a)->AddSensor(index));
    // The ID and the two colours are set to values with distinct bytes, so that swapped channels
    // or a fixed answer in one twin would show.
    Sensors(a)->SetSensorID(0, 77);
    Light(a)->color = 0x80402010u;
    Projector(a)->SetColor(0x11223344u);
    // A has the attributes and P has none, so each getter is compared both on a real value and on
    // its failure result.
    tags->Tag("A", a);
    tags->Tag("P", NewObject());
    // The arguments bring their own leading comma because they are put straight behind the handle.
    // Sensor index 1 is past the single sensor, and -1 is the index that converts to 0.
    const struct
    {
        const char *call;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } getters[] = {
        {"light.getType", kNativeAPI_light_getType, ""},
        {"light.isActive", kNativeAPI_light_isActive, ""},
        {"light.getColor", kNativeAPI_light_getColor, ""},
        {"light.getClipMaskBit", kNativeAPI_light_getClipMaskBit, ", 0"},
        {"sensor.getCount", kNativeAPI_sensor_getCount, ""},
        {"sensor.getIDAt", kNativeAPI_sensor_getIDAt, ", 0"},
        {"sensor.getIDAt", kNativeAPI_sensor_getIDAt, ", 1"},
        {"sensor.getShapeTypeAt", kNativeAPI_sensor_getShapeTypeAt, ", 0"},
        {"sensor.isActiveAt", kNativeAPI_sensor_isActiveAt, ", -1"},
        {"sensor.getCategoryBitAt", kNativeAPI_sensor_getCategoryBitAt, ", 0, 0"},
        {"projector.getColor", kNativeAPI_projector_getColor, ""},
        {"projector.getOpacity", kNativeAPI_projector_getOpacity, ""},
        {"projector.getFieldOfView", kNativeAPI_projector_getFieldOfView, ""},
        {"projector.getMinClipDistance", kNativeAPI_projector_getMinClipDistance, ""},
        {"projector.getClipMaskBit", kNativeAPI_projector_getClipMaskBit, ", 0"},
    };
    for (const auto &g : getters)
    {
        for (const char *tag : {"A", "P"})
        {
            const std::string handle = std::string("tagged ( '") + tag + "' )";
            // Traces the native result first and the script's second. For light.getClipMaskBit on
            // A the second line is "trace ( light.getClipMaskBit ( tagged ( 'A' ), 0 ) )".
            const std::vector<std::string> traced = Run(
                objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(g.identifier) + ", " + handle + g.arguments + " ) )\ntrace ( " +
                                    g.call + " ( " + handle + g.arguments + " ) )");
            // If the script fails halfway there are fewer than two lines, and the comparison below
            // would read past the end.
            ASSERT_EQ(traced.size(), 2u) << g.call;
            EXPECT_EQ(traced[0], traced[1]) << g.call << " " << tag;
        }
    }

    // Unlike for the getters, the arguments have no leading comma here; it is added in the loop
    // when there are arguments at all.
    const struct
    {
        const char *call;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } setters[] = {
        {"light.setActive", kNativeAPI_light_setActive, "true"},
        {"light.setColor", kNativeAPI_light_setColor, "2, -1, 0.999"},
        {"light.setClipMaskBit", kNativeAPI_light_setClipMaskBit, "3, true"},
        {"sensor.setAllActive", kNativeAPI_sensor_setAllActive, "false"},
        {"sensor.setMaskBitAt", kNativeAPI_sensor_setMaskBitAt, "0, 5, true"},
        {"sensor.setCategoryBitAt", kNativeAPI_sensor_setCategoryBitAt, "0, 0, false"},
        {"projector.setColor", kNativeAPI_projector_setColor, "0.2, 0.4, 0.6"},
        {"projector.setOpacity", kNativeAPI_projector_setOpacity, "0.3"},
        {"projector.setFieldOfView", kNativeAPI_projector_setFieldOfView, "45"},
        {"projector.setMaxClipDistance", kNativeAPI_projector_setMaxClipDistance, "12"},
        {"projector.setClipMaskBit", kNativeAPI_projector_setClipMaskBit, "7, true"},
        {"sensor.removeAll", kNativeAPI_sensor_removeAll, ""},
    };
    for (const auto &c : setters)
    {
        // A fresh pair for each row, so no setter builds on what an earlier one changed, and
        // sensor.removeAll cannot spoil another row.
        Object *native = WithAttributes(all), *script = WithAttributes(all);
        // The sensor rows address index 0, so both objects need one sensor.
        for (Object *o : {native, script})
            ASSERT_TRUE(Sensors(o)->AddSensor(index));
        tags->Tag("N", native);
        tags->Tag("S", script);
        const std::string more = *c.arguments ? std::string(", ") + c.arguments : "";
        // For light.setActive this runs "qeltest.call ( slot, tagged ( 'N' ), true )" and then
        // "light.setActive ( tagged ( 'S' ), true )".
        Run(objectInstance, "qeltest.call ( " + Slot(c.identifier) + ", tagged ( 'N' )" + more + " )\n" +
                                c.call + " ( tagged ( 'S' )" + more + " )");
        // These fields are compared after each setter, not only the one it is meant to change, so
        // a stray write to another attribute in one twin is caught too.
        EXPECT_EQ(Light(native)->flags, Light(script)->flags) << c.call;
        EXPECT_EQ(Light(native)->color, Light(script)->color) << c.call;
        EXPECT_EQ(Light(native)->clipMaskBits, Light(script)->clipMaskBits) << c.call;
        EXPECT_EQ(Projector(native)->color, Projector(script)->color) << c.call;
        EXPECT_EQ(Projector(native)->fieldOfView, Projector(script)->fieldOfView) << c.call;
        EXPECT_EQ(Projector(native)->maxClipDistance, Projector(script)->maxClipDistance) << c.call;
        EXPECT_EQ(Projector(native)->clipMask, Projector(script)->clipMask) << c.call;
        // Compares presence before content: after sensor.removeAll neither object may have the
        // attribute.
        EXPECT_EQ(native->HasAttributes(Object::kAttributeSensor),
                  script->HasAttributes(Object::kAttributeSensor))
            << c.call;
        // Both pointers are null after sensor.removeAll, and there is no sensor 0 to read. If only
        // one is null, the check above has already failed.
        if (Sensors(native) && Sensors(script))
        {
            EXPECT_EQ(Sensors(native)->GetSensor(0).flags, Sensors(script)->GetSensor(0).flags) << c.call;
            EXPECT_EQ(Sensors(native)->GetSensor(0).maskBits, Sensors(script)->GetSensor(0).maskBits)
                << c.call;
            EXPECT_EQ(Sensors(native)->GetSensor(0).categoryBits, Sensors(script)->GetSensor(0).categoryBits)
                << c.call;
        }
    }
}
