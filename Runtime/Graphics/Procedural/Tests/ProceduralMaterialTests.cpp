/*
 * Checks how a procedural material takes input values, marks changes, paces its animation and
 * decides that it cannot be generated. Most of the tests call the material directly and read its
 * data back, without a substance system; the one about failed materials makes a system to see that
 * its queue stays empty. Values pass through ApplyInputValue on a given input or through
 * SetInputValue by name, and the flags they leave on the input and on the material are what the
 * tests compare.
 */
#include "Runtime/Graphics/Procedural/Tests/ProceduralTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using ProceduralMaterialTest = ProceduralTest;

// The range is filled in even when clamp is false, so that a case can show that it is then
// ignored.
SubstanceInput NumberInput(int32_t kitType, bool clamp, float minimum, float maximum)
{
    SubstanceInput input;
    input.name = "value";
    input.kitType = kitType;
    input.flags = clamp ? uint32_t(kSubstanceInputClamp) : 0u;
    input.minimum = minimum;
    input.maximum = maximum;
    return input;
}
} // namespace

TEST_F(ProceduralMaterialTest, InputValuesAreRoundedClampedAndChecked)
{
    struct Case
    {
        const char* what;
        SubstanceInput input;
        float value;
        float stored;
    };
    // Only 4 and 7 are listed. The value 5 is stored as 4, which is the first entry and also the
    // nearest, while 7 is kept.
    SubstanceInput choice = NumberInput(kProceduralInputInteger, false, 0, 0);
    choice.propertyType = kSubstancePropertyEnum;
    choice.enumValues = {{4, "four"}, {7, "seven"}};
    SubstanceInput listed = choice;
    // Integers are rounded whether or not they are clamped: 2.4 becomes 2 although the maximum is
    // 1, because that input has no clamp flag. The float 5.5 passes through untouched for the same
    // reason.
    const Case cases[] = {
        {"integer above the range", NumberInput(kProceduralInputInteger, true, 0, 2), 2.5f, 2.0f},
        {"integer rounded without clamp", NumberInput(kProceduralInputInteger, false, 0, 1), 2.4f, 2.0f},
        {"integer below the range", NumberInput(kProceduralInputInteger2, true, 1, 3), -4.0f, 1.0f},
        {"float below the range", NumberInput(kProceduralInputFloat, true, 0, 1), -1.0f, 0.0f},
        {"float without clamp", NumberInput(kProceduralInputFloat, false, 0, 1), 5.5f, 5.5f},
        {"unlisted enumeration value", choice, 5.0f, 4.0f},
        {"listed enumeration value", listed, 7.0f, 7.0f},
    };
    ProceduralMaterial& material = MakeMaterial();
    for (const Case& c : cases)
    {
        // Applying a value writes to the input, so each case works on a copy.
        SubstanceInput input = c.input;
        const float value[4] = {c.value, c.value, c.value, c.value};
        material.ApplyInputValue(input, value, 0);
        EXPECT_EQ(input.value[0], c.stored) << c.what;
    }
}

TEST_F(ProceduralMaterialTest, ChangesAreMarkedAndFailedMaterialsKeepTheirValues)
{
    ProceduralMaterial& material = MakeMaterial();
    material.GetData().loadingBehaviour = kSubstanceLoadCache;
    SubstanceInput& color = material.GetData().inputs[0];
    const float zero[4] = {0, 0, 0, 0};
    material.ApplyInputValue(color, zero, 0);
    EXPECT_EQ(color.flags & kSubstanceInputChanged, 0u) << "an unchanged value is not a change";
    // This flag belongs to the whole material; once it is set, the cache is neither read nor
    // written for it.
    EXPECT_FALSE(material.GetData().HasFlag(kSubstanceInputChangedSinceLoad));

    SubstanceInput image;
    image.kitType = kProceduralInputImage;
    image.propertyType = kSubstancePropertyTexture;
    material.ApplyInputValue(image, zero, 0);
    EXPECT_NE(image.flags & kSubstanceInputChanged, 0u) << "a texture input is always marked, even to the same";
    EXPECT_TRUE(material.GetData().HasFlag(kSubstanceInputChangedSinceLoad));

    material.GetData().flags |= kSubstanceFailed;
    const float red[4] = {1, 0, 0, 1};
    material.SetInputValue("color", red, 0);
    // Red would have stored 1 here; the 0 shows that the call left the failed material alone.
    EXPECT_EQ(color.value[0], 0.0f);
}

TEST_F(ProceduralMaterialTest, AnimationUpdatesAfterItsRateAndWhenTimeGoesBack)
{
    ProceduralMaterial& material = MakeMaterial();
    SubstanceInput time;
    time.name = "$time";
    time.kitType = kProceduralInputFloat;
    material.GetData().inputs.push_back(time);
    material.SetAnimationUpdateRate(100);
    struct Step
    {
        float time;
        bool updates;
    };
    // Going back in time always updates.
    for (const Step& step : {Step{0.3f, true}, Step{0.1f, true}, Step{0.15f, false}, Step{0.25f, true}})
    {
        // The difference across one call shows whether that call asked for a generation, whatever
        // earlier steps left pending.
        const int before = material.GetPendingGenerations();
        material.UpdateAnimation(step.time);
        EXPECT_EQ(material.GetPendingGenerations() - before, step.updates ? 1 : 0) << step.time;
        if (step.updates)
        {
            // The time input was added last, so back() is the one the animation writes to.
            EXPECT_EQ(material.GetData().inputs.back().value[0], step.time);
        }
    }
}

TEST_F(ProceduralMaterialTest, MissingTexturesOrPackageMarkTheMaterialFailed)
{
    SubstanceSystemScope system;
    // Lets work from the start of the system finish, so that the queue count below can only come
    // from the rebuild.
    system->WaitForPendingWork();
    ProceduralMaterial& empty = MakeMaterial("Empty", 0);
    empty.CollectInputsAndOutputs();
    EXPECT_TRUE(empty.GetData().HasFlag(kSubstanceFailed));
    empty.RebuildTextures();
    EXPECT_EQ(system->GetQueuedCommands(), 0) << "a failed material is never queued";

    ProceduralMaterial& orphan = MakeMaterial("Orphan");
    // This material has a texture but no package, the other way to fail besides having no
    // textures.
    orphan.SetPackageData(nullptr);
    orphan.CollectInputsAndOutputs();
    EXPECT_TRUE(orphan.GetData().HasFlag(kSubstanceFailed));

    ProceduralMaterial& complete = MakeMaterial("Complete");
    complete.CollectInputsAndOutputs();
    EXPECT_FALSE(complete.GetData().HasFlag(kSubstanceFailed));
    ASSERT_EQ(complete.GetData().outputs.size(), 1u);
    EXPECT_EQ(complete.GetData().outputs[0].GetPackageUID(), 20u);
    // MakeMaterial does not set the owner; collecting the outputs does.
    EXPECT_EQ(complete.GetTextures()[0]->GetOwner(), &complete);
}

TEST_F(ProceduralMaterialTest, AssignDataKeepsValuesSetMeanwhile)
{
    ProceduralMaterial& material = MakeMaterial();
    // A copy taken before the new value is set, like one that is linked elsewhere while the
    // material stays in use.
    SubstanceData linked = material.GetData();
    linked.inputs[0].kitIndex = 3;
    linked.flags |= kSubstanceHoldsUse;
    const float green[4] = {0, 1, 0, 1};
    material.SetInputValue("color", green, 0);
    material.AssignData(linked);
    // The two sides are merged: the index 3 and the flag come from the copy, which still has the
    // old colour, while the green of 1 set in between survives.
    EXPECT_EQ(material.GetData().inputs[0].kitIndex, 3);
    EXPECT_EQ(material.GetData().inputs[0].value[1], 1.0f);
    EXPECT_TRUE(material.GetData().HasFlag(kSubstanceHoldsUse));
}
