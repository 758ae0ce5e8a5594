// The native callbacks of the shape package: the mesh instance's values, masks and options,
// the override getters' defaults, curves, the runtime mesh, materials and maps by name and
// map kind, joints found by name and edited, the joint getters in three spaces against an
// independent computation, and each beside its script twin.

#include "NativeShapeFixture.h"

// Opacity clamps and truncates, the counts add the subsets (one without vertex buffer counts
// 0), masks ignore bits past 15, and an option mask sets and answers for all its bits.
TEST_F(NativeShapeTest, MeshInstanceValuesCountsMasksAndOptions)
{
    Object *shape = NewObject();
    // Subsets of 4, 5 and 0 vertices tell a count made subset by subset from one made over the
    // sum: whole triangles give 4/3 + 5/3 + 0 = 1 + 1 + 0 = 2, where 9/3 would give 3. The vertex
    // count is the plain sum, 9.
    GFXMeshInstance *instance = Show(shape, NewMesh("Counted", {4, 5, 0}));
    const QelX::AIVariable h = HandleOn(shape);
    const auto n = NativeNumber;
    // Each pair is the opacity passed in and the byte that must be stored. 0.5 becomes 127.5 on
    // the scale of 255 and loses its fraction, so a change to rounding would show up here as 128.
    for (const auto &c : std::vector<std::pair<f32, u8>>{{1.5f, 255}, {-1.0f, 0}, {0.5f, 127}})
    {
        Call(kNativeAPI_shape_setMeshOpacity, {h, n(c.first)});
        EXPECT_EQ(instance->opacity, c.second) << c.first;
    }
    // The last pass of the loop left 127 in the instance, and the getter must answer from that
    // stored byte.
    EXPECT_EQ(Numbers(kNativeAPI_shape_getMeshOpacity, {h}), std::vector<f32>{Byte(127)});
    // Taken before the table runs, because a row there clears light bit 20, and the whole mask is
    // compared with this copy afterwards.
    const u16 lights = instance->lightMask;
    // The rows share one instance and run from top to bottom, so a getter row sees what the setter
    // rows above it left behind. Moving a row can change the result it should expect.
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        // Results as text, one item for each value: n before a number, b before a boolean, s
        // before a string. A bare s is an empty string, and empty text means that the callback
        // returned no results.
        const char *results;
    } cases[] = {
        {kNativeAPI_shape_getMeshTriangleCount, {h}, "n2"},
        {kNativeAPI_shape_getMeshVertexCount, {h}, "n9"},
        {kNativeAPI_shape_getMeshSubsetCount, {h}, "n3"},
        {kNativeAPI_shape_getMeshName, {h}, "sCounted"},
        {kNativeAPI_shape_getSkeletonName, {h}, "s"},
        {kNativeAPI_shape_getSkeletonJointCount, {h}, "n0"},
        {kNativeAPI_shape_setMeshLightMaskBit, {h, n(20), NativeBoolean(false)}, ""},
        {kNativeAPI_shape_getMeshLightMaskBit, {h, n(16)}, "b0"},
        {kNativeAPI_shape_setMeshProjectorMaskBit, {h, n(3), NativeBoolean(true)}, ""},
        {kNativeAPI_shape_getMeshProjectorMaskBit, {h, n(3)}, "b1"},
        {kNativeAPI_shape_setMeshProjectorMaskBit, {h, n(3), NativeNil()}, ""},
        {kNativeAPI_shape_getMeshProjectorMaskBit, {h, n(3)}, "b0"},
        {kNativeAPI_shape_setMeshOption, {h, n(5), NativeBoolean(true)}, ""},
        {kNativeAPI_shape_getMeshOption, {h, n(5)}, "b1"},
        {kNativeAPI_shape_setMeshOption, {h, n(4), NativeBoolean(false)}, ""},
        {kNativeAPI_shape_getMeshOption, {h, n(5)}, "b1"},
        {kNativeAPI_shape_getMeshOption, {h, n(4)}, "b0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Call(c.identifier, c.arguments), c.results) << PluginEngineAPITable::FindSlot(c.identifier);
    // Bit 20 must be dropped, not wrapped: taken modulo 16 it would land on bit 4 and clear it.
    EXPECT_EQ(instance->lightMask, lights);
    // Mask 5 covers the bits 1 and 4. Setting 5 turns both on and clearing 4 leaves 1. The getter
    // still gives b1 for 5, so one set bit of the mask is enough for a true answer, while 4 alone
    // gives b0.
    EXPECT_EQ(instance->options & 5u, 1u);
    Call(kNativeAPI_shape_enableMeshFrustumCulling, {h, NativeBoolean(false)});
    Call(kNativeAPI_shape_enableMeshFrustumCulling, {h, NativeBoolean(true)});

    // The handle on the shown mesh, and the runtime mesh: with one argument (even when the
    // array holds more) the old subsets are not copied; with true they are.
    Object *runtime = NewObject();
    const QelX::AIVariable r = HandleOn(runtime);
    Show(runtime, NewMesh("Shown", {3, 3}));
    // The second element is true on purpose. The call below passes a count of 1, so a callback
    // that looked at the array without checking the count would copy the two old subsets.
    const QelX::AIVariable clone[] = {r, NativeBoolean(true)};
    QelX::AIVariable made;
    // The callback is fetched from its slot and called directly, because the argument count has to
    // differ from the length of the array. It writes the new mesh's handle to the last parameter
    // and returns the number of results.
    const NativeAPICallback create =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_shape_createRuntimeMesh));
    ASSERT_EQ(create(1, clone, &made), 1);
    const GFXMesh *bare = static_cast<const GFXMesh *>(engine->ResolveHandle(made, kAIHandleMesh));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetSubsetCount(), 0u);
    // A new mesh with three subsets replaces the one shown so far, so the 3 expected below can
    // come only from copying this mesh, now that the count covers the true argument.
    Show(shape, NewMesh("Again", {3, 3, 3}));
    const QelX::AIVariable cloneShown[] = {h, NativeBoolean(true)};
    ASSERT_EQ(create(2, cloneShown, &made), 1);
    const GFXMesh *copied = static_cast<const GFXMesh *>(engine->ResolveHandle(made, kAIHandleMesh));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetSubsetCount(), 3u);
    QelX::AIVariable shown;
    ASSERT_EQ(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_shape_getMesh))(1, &h, &shown),
              1);
    // The handle from getMesh and the one from createRuntimeMesh must lead to the same mesh, which
    // shows that the runtime mesh has taken the place of "Again" in the instance.
    EXPECT_EQ(engine->ResolveHandle(shown, kAIHandleMesh), copied);
    // A count of 1 also means that neither handle holds a reference. The mesh lasts as long as the
    // instance keeps it, and a handle does not extend its life.
    EXPECT_EQ(copied->GetRefCount(), 1u) << "the instance holds the only reference";
    // An object without shape gets one.
    Object *plain = NewObject();
    const QelX::AIVariable p[] = {HandleOn(plain)};
    ASSERT_EQ(create(1, p, &made), 1);
    EXPECT_NE(AIScriptAPI::Shape::GetMeshInstance(plain), nullptr);
    // This object got its shape from the callback and not through Show, so the test enters it in
    // the fixture's list itself.
    shaped.push_back(plain);
}

// The override getters give their rows' defaults without overrides, and the records' values
// with them.
TEST_F(NativeShapeTest, OverrideGettersAndTheirDefaults)
{
    // Three degrees of having nothing to read: none has no shape at all, empty has shape
    // attributes but no mesh, and shape has a mesh of two subsets whose material overrides have
    // not been touched.
    Object *none = NewObject(), *empty = NewObject(), *shape = NewObject();
    ASSERT_TRUE(empty->CreateAttributes(Object::kAttributeShape, false));
    shaped.push_back(empty);
    GFXMeshInstance *instance = Show(shape, NewMesh("Overridden", {3, 3}));
    const auto n = NativeNumber;
    // onShape is expected where the subset exists, elsewhere where there is no shape or no mesh.
    // The two columns differ only for shininess: the first number is 0 from an untouched record
    // but 1 when there is no record to read.
    const struct
    {
        NativeAPIIdentifier identifier;
        const char *onShape;
        const char *elsewhere;
    } rows[] = {
        {kNativeAPI_shape_getMeshSubsetMaterialEmissiveOverride, "n0 n0 n0 n0", "n0 n0 n0 n0"},
        {kNativeAPI_shape_getMeshSubsetMaterialSpecularOverride, "n0 n0 n0 n0", "n0 n0 n0 n0"},
        {kNativeAPI_shape_getMeshSubsetMaterialOpacityOverride, "n1 n0", "n1 n0"},
        {kNativeAPI_shape_getMeshSubsetMaterialOpacityThresholdOverride, "n0 n0", "n0 n0"},
        {kNativeAPI_shape_getMeshSubsetMaterialEffectIntensityOverride, "n1 n0", "n1 n0"},
        {kNativeAPI_shape_getMeshSubsetMaterialShininessOverride, "n0 n0", "n1 n0"},
        {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0AdditionalUVScale, "n1 n1", "n1 n1"},
        {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1AdditionalUVOffset, "n0 n0", "n0 n0"},
        {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1AdditionalUVRotation, "n0 n0 n0", "n0 n0 n0"},
    };
    for (const auto &row : rows)
    {
        const u32 slot = PluginEngineAPITable::FindSlot(row.identifier);
        EXPECT_EQ(Call(row.identifier, {HandleOn(shape), n(1)}), row.onShape) << slot;
        EXPECT_EQ(Call(row.identifier, {HandleOn(none), n(1)}), row.elsewhere) << slot;
        EXPECT_EQ(Call(row.identifier, {HandleOn(empty), n(0)}), row.elsewhere) << slot;
    }
    // The packed colour is read from the high byte down: 0xFF, 0x80, 0x00, 0x33 come back as four
    // numbers made from 255, 128, 0 and 51.
    ASSERT_TRUE(instance->OverrideEmissive(1, 0xFF800033u));
    EXPECT_EQ(Numbers(kNativeAPI_shape_getMeshSubsetMaterialEmissiveOverride, {HandleOn(shape), n(1)}),
              (std::vector<f32>{Byte(255), Byte(128), 0.0f, Byte(0x33)}));
    // The mesh has subsets 0 and 1, so index 2 is the first one past the end. It must give the
    // defaults and not the record just written for subset 1.
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialEmissiveOverride, {HandleOn(shape), n(2)}),
              "n0 n0 n0 n0");
    // An override on subset 1 leaves subset 0 with the defaults of an existing record, n0 n0, and
    // not the n1 n0 given where there is no mesh.
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialShininessOverride, {HandleOn(shape), n(0)}),
              "n0 n0");
}

// addCurve gives an object a shape first; colours of a curve index at the count are zeros,
// and so are points past the curve's.
TEST_F(NativeShapeTest, CurvesAddedAndRead)
{
    Object *plain = NewObject();
    const QelX::AIVariable h = HandleOn(plain);
    const auto n = NativeNumber;
    // Reading the count from an object without a shape is allowed and gives 0. This has to come
    // before addCurve, which creates the shape.
    EXPECT_EQ(Call(kNativeAPI_shape_getCurveCount, {h}), "n0");
    EXPECT_EQ(Call(kNativeAPI_shape_addCurve, {h, n(258)}), "b1");
    shaped.push_back(plain);
    ASSERT_NE(AIScriptAPI::Shape::GetShape(plain), nullptr);
    EXPECT_EQ(Call(kNativeAPI_shape_getCurveCount, {h}), "n1");
    ObjectShapeCurve *curve = AIScriptAPI::Shape::GetCurve(plain, 0);
    ASSERT_NE(curve, nullptr);
    // The type passed was 258, which is 0x102. Only its low byte is kept, so the curve reports
    // type 2.
    EXPECT_EQ(curve->curve.GetType(), 2);
    // The two colours differ in the bytes the getters must keep apart. 0xFF336699 gives 0xFF, 0x33
    // and 0x66, and the low byte 0x99 is not among the three numbers. 0x00FF0000 gives 0, 255, 0,
    // which would expose a swapped order.
    curve->SetStartColor(0xFF336699u);
    curve->SetEndColor(0x00FF0000u);
    curve->curve.AddPoint({1.0f, 2.0f, 3.0f});
    // With one curve holding one point, index 0 is the last valid index for both and index 1
    // equals the count, the nearest value that must be refused. Curve 5 lies well past the end.
    // The getters then give zeros in the usual number of results, not nil.
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        std::vector<f32> numbers;
    } cases[] = {
        {kNativeAPI_shape_getCurveStartColor, {h, n(0)}, {Byte(255), Byte(0x33), Byte(0x66)}},
        {kNativeAPI_shape_getCurveEndColor, {h, n(0)}, {0.0f, Byte(255), 0.0f}},
        {kNativeAPI_shape_getCurveStartColor, {h, n(1)}, {0.0f, 0.0f, 0.0f}},
        {kNativeAPI_shape_getCurvePointCount, {h, n(0)}, {1.0f}},
        {kNativeAPI_shape_getCurvePointCount, {h, n(1)}, {0.0f}},
        {kNativeAPI_shape_getCurvePoint, {h, n(0), n(0)}, {1.0f, 2.0f, 3.0f}},
        {kNativeAPI_shape_getCurvePoint, {h, n(0), n(1)}, {0.0f, 0.0f, 0.0f}},
        {kNativeAPI_shape_getCurvePoint, {h, n(5), n(0)}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Numbers(c.identifier, c.arguments), c.numbers)
            << PluginEngineAPITable::FindSlot(c.identifier);
}

// setMeshMaterial: "" clears every subset's material, an unknown name leaves them. The map
// overrides read the kind only with exactly three arguments, and each kind loads its own
// resource type and sets it on every subset.
TEST_F(NativeShapeTest, MaterialsAndMapsByName)
{
    Object *shape = NewObject();
    GFXMeshInstance *instance = Show(shape, NewMesh("Dressed", {3, 3}));
    const QelX::AIVariable h = HandleOn(shape);
    Make(kResourceMaterial, "Red");
    Call(kNativeAPI_shape_setMeshMaterial, {h, NativeText("Red")});
    // Both subsets are checked, since the callback takes no subset index and has to reach them
    // all.
    for (u32 s = 0; s < 2; ++s)
        ASSERT_NE(instance->GetSubsetMaterial(s), nullptr);
    // Run while "Red" is still set, so that leaving the materials alone can be told from clearing
    // them, which is what the empty name does next.
    Call(kNativeAPI_shape_setMeshMaterial, {h, NativeText("Unknown")});
    EXPECT_STREQ(instance->GetSubsetMaterial(1)->GetName().GetBuffer(), "Red");
    Call(kNativeAPI_shape_setMeshMaterial, {h, NativeText("")});
    for (u32 s = 0; s < 2; ++s)
        EXPECT_EQ(instance->GetSubsetMaterial(s), nullptr);

    // kind is the number a caller passes as the third argument, and type is the resource type it
    // must select. The names all differ, so a map left over from the previous pass cannot be taken
    // for the new one.
    const struct
    {
        u32 kind;
        u32 type;
        const char *name;
    } kinds[] = {{1, kResourceTexture, "MapTexture"},
                 {2, kResourceTextureClip, "MapClip"},
                 {3, kResourceRenderMap, "MapRender"},
                 {4, kResourceMovie, "MapMovie"},
                 {5, kResourcePixelMap, "MapPixels"}};
    for (const auto &k : kinds)
        Make(k.type, k.name);
    const auto n = NativeNumber;
    // slot is the index into the maps array of an override record where the callback of that row
    // must store its map.
    const struct
    {
        NativeAPIIdentifier identifier;
        u32 slot;
    } slots[] = {{kNativeAPI_shape_overrideMeshMaterialEffectMap0, GFXMaterialOverride::kEffectMap0},
                 {kNativeAPI_shape_overrideMeshMaterialEffectMap1, GFXMaterialOverride::kEffectMap1},
                 {kNativeAPI_shape_overrideMeshMaterialNormalMap, GFXMaterialOverride::kNormalMap},
                 {kNativeAPI_shape_overrideMeshMaterialSpecularMap, GFXMaterialOverride::kSpecularMap}};
    for (const auto &slot : slots)
    {
        for (const auto &k : kinds)
        {
            Call(slot.identifier, {h, NativeText(k.name), n(f32(k.kind))});
            for (u32 s = 0; s < 2; ++s)
            {
                // The record is read again for each subset, because one call has to set the map on
                // both.
                const GFXMaterialOverride &record = instance->GetMaterialOverride(s);
                ASSERT_NE(record.maps[slot.slot], nullptr) << slot.slot << " " << k.name;
                EXPECT_STREQ(record.maps[slot.slot]->GetName().GetBuffer(), k.name) << slot.slot;
            }
        }
        // Two or four arguments: a texture, whatever the third holds.
        Call(slot.identifier, {h, NativeText("MapTexture")});
        EXPECT_STREQ(instance->GetMaterialOverride(0).maps[slot.slot]->GetName().GetBuffer(), "MapTexture");
        // Puts a pixel map back first, so that the call with four arguments has something to
        // change. If that call read its third argument, 5, it would look for a pixel map and not
        // for the texture it names.
        Call(slot.identifier, {h, NativeText("MapPixels"), n(5)});
        Call(slot.identifier, {h, NativeText("MapTexture"), n(5), n(0)});
        EXPECT_STREQ(instance->GetMaterialOverride(1).maps[slot.slot]->GetName().GetBuffer(), "MapTexture");
        // Kind 6 is past the last known kind, and the next call gives a valid kind with a name
        // that does not exist. Both must leave the texture from before in place, so one check
        // after them covers both.
        Call(slot.identifier, {h, NativeText("MapClip"), n(6)});
        Call(slot.identifier, {h, NativeText("Nothing"), n(1)});
        EXPECT_STREQ(instance->GetMaterialOverride(1).maps[slot.slot]->GetName().GetBuffer(), "MapTexture");
        // Nil in place of the name removes the map, unlike an unknown name, which keeps it.
        Call(slot.identifier, {h, NativeNil(), n(1)});
        EXPECT_EQ(instance->GetMaterialOverride(1).maps[slot.slot], nullptr);
    }
}

// Joints by name (a number by its "%g" text), the parent's name, the override factors
// clamped, the inherit switch that changes nothing when it is already so, the clone link, and
// the three setters without a slot.
TEST_F(NativeShapeTest, JointsFoundByNameAndEdited)
{
    Object *master = NewObject(), *clone = NewObject();
    Show(master, NewSkinnedMesh("Body"));
    Show(clone, NewSkinnedMesh("Twin"));
    const QelX::AIVariable m = HandleOn(master);
    const auto n = NativeNumber;
    EXPECT_EQ(Call(kNativeAPI_shape_getSkeletonJointCount, {m}), "n4");
    EXPECT_EQ(Call(kNativeAPI_shape_getSkeletonName, {m}), "sBones");
    EXPECT_EQ(Call(kNativeAPI_shape_getSkeletonJointParentJointName, {m, NativeText("Head")}), "sSpine");
    // Hips is the root of the skeleton, so its parent's name is an empty string and not nil.
    EXPECT_EQ(Call(kNativeAPI_shape_getSkeletonJointParentJointName, {m, NativeText("Hips")}), "s");
    // The number 7 is turned into the text "7" and looked up as a name; it is not an index. The
    // skeleton has only four joints, so an index of 7 would find nothing.
    EXPECT_EQ(Call(kNativeAPI_shape_getSkeletonJointParentJointName, {m, n(7)}), "sHips");
    // An unknown joint gives three nils, which a caller can tell from a joint that really sits at
    // 0, 0, 0.
    EXPECT_EQ(Call(kNativeAPI_shape_getSkeletonJointTranslation, {m, NativeText("Tail"), n(2)}),
              "nil nil nil");

    // Each pair is the factor passed in and the factor kept: 2 is cut to 1, -1 is raised to 0, and
    // 0.25 lies inside the range and stays.
    for (const auto &c : std::vector<std::pair<f32, f32>>{{2.0f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}})
    {
        Call(kNativeAPI_shape_overrideSkeletonJointTranslation,
             {m, n(7), n(1), n(2), n(3), n(2), n(c.first)});
        EXPECT_EQ(Pose(master, "7").translationOverrideFactor, c.second);
        Call(kNativeAPI_shape_overrideSkeletonJointRotation,
             {m, NativeText("Head"), n(0), n(90), n(0), n(2), n(c.first)});
        EXPECT_EQ(Pose(master, "Head").rotationOverrideFactor, c.second);
    }
    // The factor is 0.25 after the last pass, yet z is still 3: the override is stored as given
    // and the factor is kept beside it, not multiplied in.
    EXPECT_EQ(Pose(master, "7").translationOverride.z, 3.0f);

    // The inherit switch: the value the joint has flags nothing; the other value does.
    const bool inherits = (Pose(master, "Spine").flags & GFXSkeletonJointState::kFlagInheritScale) != 0;
    // The earlier edits may have marked the bounds dirty already. Clearing the bit first ties the
    // next check to the inherit call alone.
    master->state &= ~u32(Object::kStateBoundsDirty);
    Call(kNativeAPI_shape_setSkeletonJointInheritsParentUniformScale,
         {m, NativeText("Spine"), NativeBoolean(inherits)});
    EXPECT_FALSE(master->state & Object::kStateBoundsDirty);
    Call(kNativeAPI_shape_setSkeletonJointInheritsParentUniformScale,
         {m, NativeText("Spine"), NativeBoolean(!inherits)});
    EXPECT_TRUE(master->state & Object::kStateBoundsDirty);
    EXPECT_EQ((Pose(master, "Spine").flags & GFXSkeletonJointState::kFlagInheritScale) != 0, !inherits);

    Call(kNativeAPI_shape_setSkeletonJointCustomScale, {m, NativeText("Head"), n(2), n(3), n(4)});
    EXPECT_EQ(Pose(master, "Head").customScale.y, 3.0f);
    // These argument lists go straight to the callback functions, since there is no slot to call
    // them through. The count passed must match the length of the list: 5 for joint and vector, 3
    // for joint and one number.
    const std::vector<QelX::AIVariable> offset = {m, NativeText("Spine"), n(0), n(4), n(0)},
                                        uniform = {m, NativeText("Head"), n(5)};
    QelX::AIVariable results[1];
    EXPECT_EQ(NativeCallback::ShapeSetSkeletonJointTranslation(5, offset.data(), results), 0);
    EXPECT_EQ(Pose(master, "Spine").offset.y, 4.0f);
    // The scale of Head was 2, 3, 4 before this call, so finding 5 in x and z shows that the
    // single number replaced the separate factors.
    EXPECT_EQ(NativeCallback::ShapeSetSkeletonJointUniformScale(3, uniform.data(), results), 0);
    EXPECT_EQ(Pose(master, "Head").customScale.x, 5.0f);
    EXPECT_EQ(Pose(master, "Head").customScale.z, 5.0f);
    // Cleared again because the two setters above may have set it; the bit found afterwards then
    // comes from the rotation setter.
    master->state &= ~u32(Object::kStateBoundsDirty);
    EXPECT_EQ(NativeCallback::ShapeSetSkeletonJointRotation(5, offset.data(), results), 0);
    EXPECT_TRUE(master->state & Object::kStateBoundsDirty);

    // The clone follows the master's pose from the master's next rebuild.
    Call(kNativeAPI_shape_addSkeletonCloneModifier, {HandleOn(clone), m});
    // The first argument follows the second. Here the master is asked to follow an object that has
    // no skeleton to follow, and the call must leave the link made above as it was.
    Call(kNativeAPI_shape_addSkeletonCloneModifier, {m, HandleOn(NewObject())});
    GFXSkeletonInstance *bones = AIScriptAPI::Shape::GetSkinnedSkeleton(master);
    ASSERT_EQ(bones->GetCloneCount(), 1u);
    // Changing the master is what triggers the rebuild that passes its pose on. With factor 1 the
    // override replaces the joint's own translation completely, so the clone's Head must read 3
    // although nothing was set on the clone itself.
    Call(kNativeAPI_shape_overrideSkeletonJointTranslation,
         {m, NativeText("Head"), n(3), n(3), n(3), n(2), n(1)});
    EXPECT_NEAR(Pose(clone, "Head").translation.x, 3.0f, 1e-5f);
    EXPECT_NEAR(Pose(clone, "Head").translation.z, 3.0f, 1e-5f);
}

namespace
{
// Quaternions and vectors in double precision, written out from the conventions the engine
// documents: rotations compose as (first) * (then), Hamilton products; a rotation q carries a
// vector from an object's space into its parent's as conj(q) v q.
struct ShapeTestQ
{
    double x, y, z, w;
};
// The order of the arguments matters: a is the rotation applied first. For the units x and y, x *
// y gives +z through a.x * b.y, while y * x gives -z.
ShapeTestQ ShapeTestProduct(const ShapeTestQ &a, const ShapeTestQ &b)
{
    return {a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
            a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// The conjugate stands on the left, so the turn runs opposite to the common q v conj(q). A q of z
// = w = sqrt(1/2) carries (1, 0, 0) to (0, -1, 0). q must have unit length, because the conjugate
// serves as its inverse.
std::vector<double> ShapeTestCarry(const ShapeTestQ &q, const std::vector<double> &v)
{
    const ShapeTestQ conj = {-q.x, -q.y, -q.z, q.w}, p = {v[0], v[1], v[2], 0.0};
    const ShapeTestQ r = ShapeTestProduct(ShapeTestProduct(conj, p), q);
    return {r.x, r.y, r.z};
}
ShapeTestQ ShapeTestOf(const Quaternion &q)
{
    return {q.x, q.y, q.z, q.w};
}
} // namespace

// The joint getters in the three spaces on a skinned object under a turned, scaled and moved
// parent, against the same quantities computed here: random poses and placements.
TEST_F(NativeShapeTest, JointGettersInThreeSpacesMatchAnIndependentComputation)
{
    Object *parent = NewObject(), *skinned = NewObject();
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(skinned, false, ObjectGroupAttributes::kAppend));
    Show(skinned, NewSkinnedMesh("Posed"));
    const QelX::AIVariable s = HandleOn(skinned);
    // The seed is constant, so the same build draws the same poses on each run and a failing round
    // can be repeated.
    std::mt19937 random(117);
    // Scales stay between 0.5 and 2, which keeps them away from zero and from mirroring. Either
    // would spoil the comparison of axes and rotations.
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f), size(0.5f, 2.0f);
    auto turn = [&]()
    {
        Quaternion q;
        q.SetFromEulerAngles(unit(random) * 3.0f, unit(random) * 1.5f, unit(random) * 3.0f);
        return q;
    };
    for (int round = 0; round < 12; ++round)
    {
        const Quaternion parentTurn = turn(), ownTurn = turn(), jointTurn = turn();
        const f32 parentScale = size(random), ownScale = size(random);
        const Vector3 parentAt = {unit(random) * 5, unit(random) * 5, unit(random) * 5};
        const Vector3 ownAt = {unit(random) * 5, unit(random) * 5, unit(random) * 5};
        const Vector3 jointAt = {unit(random) * 2, unit(random) * 2, unit(random) * 2};
        parent->transform.SetRotation(parentTurn, Transform::kParentSpace);
        // The scale is the same on all three axes. It then commutes with the rotations and adds no
        // shear, which is what allows the expected rotation to be a plain product of quaternions.
        parent->transform.scale = {parentScale, parentScale, parentScale};
        // The scale field is written directly, so the flag that says there is a scale has to be
        // set beside it.
        parent->transform.flags |= Transform::kHasScale;
        parent->transform.SetTranslation(parentAt, Transform::kParentSpace);
        skinned->transform.SetRotation(ownTurn, Transform::kParentSpace);
        skinned->transform.scale = {ownScale, ownScale, ownScale};
        skinned->transform.flags |= Transform::kHasScale;
        skinned->transform.SetTranslation(ownAt, Transform::kParentSpace);
        // Odd rounds bring the global matrix up to date before the getters run and even rounds
        // leave that to them, so the answers must not depend on whether a caller updated it first.
        if (round % 2)
            skinned->transform.UpdateGlobalMatrix();
        Pose(skinned, "Head").translation = jointAt;
        Pose(skinned, "Head").rotation = jointTurn;

        // Translation: scaled, turned and moved by the object, then by the parent.
        const std::vector<double> local = {jointAt.x, jointAt.y, jointAt.z};
        // The scale comes first, then the turn, then the move below. Swapping the last two would
        // turn the object's own position as well.
        std::vector<double> inParent = ShapeTestCarry(
            ShapeTestOf(ownTurn), {local[0] * ownScale, local[1] * ownScale, local[2] * ownScale});
        for (int i = 0; i < 3; ++i)
            inParent[i] += i == 0 ? ownAt.x : i == 1 ? ownAt.y : ownAt.z;
        std::vector<double> inWorld =
            ShapeTestCarry(ShapeTestOf(parentTurn),
                           {inParent[0] * parentScale, inParent[1] * parentScale, inParent[2] * parentScale});
        for (int i = 0; i < 3; ++i)
            inWorld[i] += i == 0 ? parentAt.x : i == 1 ? parentAt.y : parentAt.z;
        // Rotation: the joint's first, then the object's, then the parent's; its axes by the
        // quaternion's matrix rows.
        const ShapeTestQ rotations[3] = {
            ShapeTestProduct(ShapeTestProduct(ShapeTestOf(jointTurn), ShapeTestOf(ownTurn)),
                             ShapeTestOf(parentTurn)),
            ShapeTestProduct(ShapeTestOf(jointTurn), ShapeTestOf(ownTurn)), ShapeTestOf(jointTurn)};
        const std::vector<double> translations[3] = {inWorld, inParent, local};
        for (u32 space = 0; space < 3; ++space)
        {
            const std::string what = "round " + std::to_string(round) + " space " + std::to_string(space);
            const std::vector<f32> t = Numbers(kNativeAPI_shape_getSkeletonJointTranslation,
                                               {s, NativeText("Head"), NativeNumber(f32(space))});
            ASSERT_EQ(t.size(), 3u);
            // A joint can lie about 40 units from the world origin: up to 3.5 from its object,
            // doubled, moved by up to 8.7, doubled and moved again. The tolerance is therefore ten
            // times the one used for the unit axes.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(t[i], translations[space][i], 2e-4) << what;
            const ShapeTestQ &q = rotations[space];
            // Row i is the image of unit axis i under the same conj(q) v q as ShapeTestCarry: for
            // z = w = sqrt(1/2) the first row is (0, -1, 0). No scale enters, so the getters must
            // give axes of unit length even though both objects are scaled.
            const double axes[3][3] = {
                {1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y - q.z * q.w), 2 * (q.x * q.z + q.y * q.w)},
                {2 * (q.x * q.y + q.z * q.w), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z - q.x * q.w)},
                {2 * (q.x * q.z - q.y * q.w), 2 * (q.y * q.z + q.x * q.w), 1 - 2 * (q.x * q.x + q.y * q.y)}};
            const NativeAPIIdentifier getters[3] = {kNativeAPI_shape_getSkeletonJointXAxis,
                                                    kNativeAPI_shape_getSkeletonJointYAxis,
                                                    kNativeAPI_shape_getSkeletonJointZAxis};
            for (u32 axis = 0; axis < 3; ++axis)
            {
                const std::vector<f32> got =
                    Numbers(getters[axis], {s, NativeText("Head"), NativeNumber(f32(space))});
                ASSERT_EQ(got.size(), 3u);
                for (u32 i = 0; i < 3; ++i)
                    EXPECT_NEAR(got[i], axes[axis][i], 2e-5) << what << " axis " << axis;
            }
            // The angles, negated degrees, give the same rotation back.
            const std::vector<f32> degrees = Numbers(kNativeAPI_shape_getSkeletonJointRotation,
                                                     {s, NativeText("Head"), NativeNumber(f32(space))});
            ASSERT_EQ(degrees.size(), 3u);
            // The angles are not compared one by one, since different triples can describe the
            // same rotation. They are turned back into a quaternion, and that is compared.
            const ShapeTestQ back =
                ShapeTestOf(AIScriptAPI::Shape::RotationFromDegrees({degrees[0], degrees[1], degrees[2]}));
            // q and -q are the same rotation, so the sign of the dot product is ignored. Its size
            // is the cosine of half the angle between the two, so a tolerance of 2e-5 allows about
            // 0.7 degrees.
            const double dot = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w;
            EXPECT_NEAR(std::fabs(dot), 1.0, 2e-5) << what;
        }
    }
}

// Each callback through qeltest.call against its script function on two objects alike: the
// same results.
TEST_F(NativeShapeTest, TwinsGiveTheSameResults)
{
    // The rows below include setters, so the native call and the script function each get their
    // own object, built the same way. Only the mesh name differs, as it is the tag, so a row for
    // getMeshName would not match.
    for (const char *tag : {"N", "S"})
    {
        Object *target = NewObject();
        // Only subset 1 gets the diffuse override, which lets the rows compare a subset with an
        // override and one without.
        Show(target, NewMesh(tag, {4, 6}))->OverrideDiffuse(1, 0x11223344u);
        tags->Tag(tag, target);
        AIScriptAPI::Shape::AddCurve(target, 1);
        AIScriptAPI::Shape::GetCurve(target, 0)->SetEndColor(0x80FF40FFu);
    }
    // The rows for joints only read, so one skinned object can serve both sides.
    Object *skinned = NewObject();
    Show(skinned, NewSkinnedMesh("Skin"));
    tags->Tag("K", skinned);
    skinned->transform.SetTranslation({1.0f, 2.0f, 3.0f}, Transform::kParentSpace);
    Pose(skinned, "Spine").translation = {0.5f, 1.0f, -2.0f};
    // arguments is script text pasted after the tagged object, which is why it starts with a comma
    // or is empty. The rows run in order on the same two objects: option 96 is 32 + 64, so the row
    // asking for 32 relies on the one before it.
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } cases[] = {
        {"setMeshOpacity", kNativeAPI_shape_setMeshOpacity, ", 0.7"},
        {"getMeshOpacity", kNativeAPI_shape_getMeshOpacity, ""},
        {"getMeshSubsetCount", kNativeAPI_shape_getMeshSubsetCount, ""},
        {"getMeshVertexCount", kNativeAPI_shape_getMeshVertexCount, ""},
        {"getMeshTriangleCount", kNativeAPI_shape_getMeshTriangleCount, ""},
        {"setMeshLightMaskBit", kNativeAPI_shape_setMeshLightMaskBit, ", 4, false"},
        {"getMeshLightMaskBit", kNativeAPI_shape_getMeshLightMaskBit, ", 4"},
        {"getMeshLightMaskBit", kNativeAPI_shape_getMeshLightMaskBit, ", 5"},
        {"setMeshOption", kNativeAPI_shape_setMeshOption, ", 96, true"},
        {"getMeshOption", kNativeAPI_shape_getMeshOption, ", 32"},
        {"getMeshSubsetMaterialDiffuseOverride", kNativeAPI_shape_getMeshSubsetMaterialDiffuseOverride,
         ", 1"},
        {"getMeshSubsetMaterialDiffuseOverride", kNativeAPI_shape_getMeshSubsetMaterialDiffuseOverride,
         ", 0"},
        {"getMeshSubsetMaterialOpacityOverride", kNativeAPI_shape_getMeshSubsetMaterialOpacityOverride,
         ", 1"},
        {"getMeshSubsetMaterialShininessOverride", kNativeAPI_shape_getMeshSubsetMaterialShininessOverride,
         ", 0"},
        {"getMeshSubsetMaterialEffectMap0AdditionalUVScale",
         kNativeAPI_shape_getMeshSubsetMaterialEffectMap0AdditionalUVScale, ", 1"},
        {"getCurveCount", kNativeAPI_shape_getCurveCount, ""},
        {"getCurveEndColor", kNativeAPI_shape_getCurveEndColor, ", 0"},
        {"getCurveStartColor", kNativeAPI_shape_getCurveStartColor, ", 1"},
        {"getCurvePointCount", kNativeAPI_shape_getCurvePointCount, ", 0"},
        {"getSkeletonName", kNativeAPI_shape_getSkeletonName, ""},
    };
    for (const auto &c : cases)
    {
        // The script traces two values: the callback reached by its slot number on object N, then
        // the shape function of the same meaning on object S. Both are traced as text, so a
        // difference in type counts as well as one in value.
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(c.identifier) + ", tagged ( 'N' )" + c.arguments +
                                    " ) )\ntrace ( shape." + c.function + " ( tagged ( 'S' )" + c.arguments +
                                    " ) )");
        // Asserted before the lines are indexed, because a script that stops at an error traces
        // fewer than two.
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << c.arguments;
    }
    // The 7 stands without quotes so that both sides have to turn a number into a joint name, and
    // 'None' names no joint, so both must treat a missing one alike.
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } joints[] = {
        {"getSkeletonJointCount", kNativeAPI_shape_getSkeletonJointCount, ""},
        {"getSkeletonJointTranslation", kNativeAPI_shape_getSkeletonJointTranslation, ", 'Spine', 0"},
        {"getSkeletonJointTranslation", kNativeAPI_shape_getSkeletonJointTranslation, ", 'Spine', 1"},
        {"getSkeletonJointRotation", kNativeAPI_shape_getSkeletonJointRotation, ", 'Spine', 0"},
        {"getSkeletonJointZAxis", kNativeAPI_shape_getSkeletonJointZAxis, ", 'Head', 1"},
        {"getSkeletonJointParentJointName", kNativeAPI_shape_getSkeletonJointParentJointName, ", 7"},
        {"getSkeletonJointTranslation", kNativeAPI_shape_getSkeletonJointTranslation, ", 'None', 1"},
    };
    for (const auto &c : joints)
    {
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(c.identifier) + ", tagged ( 'K' )" + c.arguments +
                                    " ) )\ntrace ( shape." + c.function + " ( tagged ( 'K' )" + c.arguments +
                                    " ) )");
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << c.arguments;
    }
}
