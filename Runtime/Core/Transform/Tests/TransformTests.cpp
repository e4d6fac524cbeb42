/*
 * Checks the transform tree: scale classification, world matrices, conversions, re-parenting,
 * sibling order, consistency repair, path searches and deferred writes. World matrices are
 * compared with a plain recursive product of local matrices, which uses no cache and so exposes a
 * stale one. Message tests build their objects with probes, clear the scene log and then compare
 * entries such as "1:changed 43", where the number is the change mask the receiver got. In those
 * masks 1, 2 and 8 stand for position, rotation and scale, 32 for the father, 64 for a
 * recalculation, 128 for sibling order and 256 for a change inherited from above.
 */
#include "TestSupport/LogCapture.h"
#include "TestSupport/SceneTestSupport.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
using Strings = std::vector<std::string>;

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b)
{
    // A quaternion and its negation describe the same rotation, so a dot product of -1 counts as
    // equal too.
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, 1e-5f);
}

// The world matrix as the plain product of the local matrices from the root down.
Matrix4x4f ProductOfLocalMatrices(const Transform& transform)
{
    Matrix4x4f local;
    local.SetTRS(transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale());
    if (transform.GetParent() == nullptr)
        return local;
    Matrix4x4f world;
    // The father's matrix stands on the left because a point passes through the local matrix
    // first.
    MultiplyMatrices4x4(ProductOfLocalMatrices(*transform.GetParent()), local, world);
    return world;
}

Quaternionf Rotation(float x, float y, float z)
{
    return EulerToQuaternion(Vector3f(x, y, z));
}

class TransformTest : public SceneTest
{
protected:
    // A chain of game objects "0" (the root) to "<count-1>", each with a Probe.
    std::vector<Transform*> MakeChain(int count)
    {
        std::vector<Transform*> chain;
        for (int i = 0; i < count; ++i)
        {
            GameObject& gameObject = MakeObject(std::to_string(i).c_str());
            Add<ProbeComponent>(gameObject);
            Transform& transform = TransformOf(gameObject);
            // Each link gets a slightly different offset, turn and scale, so a skipped or swapped
            // level shows in the product. Links 0, 3, 6 and so on are mirrored in z, which makes
            // the parity change along the chain.
            transform.SetLocalTRS(Vector3f(0.1f * float(i), 1.0f, -0.05f * float(i)),
                                  Rotation(0.1f * float(i), 0.2f, 0.05f),
                                  Vector3f(1.0f + 0.001f * float(i), 1.0f, i % 3 == 0 ? -1.0f : 1.0f));
            if (!chain.empty())
                transform.SetParent(chain.back(), 0);
            chain.push_back(&transform);
        }
        return chain;
    }
};
} // namespace

TEST_F(TransformTest, ScaleTypeClassifiesLocalScale)
{
    Transform& transform = TransformOf(MakeObject("G"));
    // 1.00005 is within the tolerance of 1e-4 and counts as 1. Two negative axes cancel, so (-1,
    // -2, 3) is not mirrored, while (-1, -1, -1) is.
    struct Case
    {
        Vector3f scale;
        uint8_t type;
    } cases[] = {
        {{1, 1, 1}, kNoScale},           {{1.00005f, 1, 1}, kNoScale},  {{2, 2, 2}, kUniformScale},
        {{-1, -1, -1}, kMirroredScale},  {{1, 2, 3}, kNonUniformScale}, {{-1, 2, 3}, kMirroredScale},
        {{-1, -2, 3}, kNonUniformScale},
    };
    for (const Case& c : cases)
    {
        transform.SetLocalScale(c.scale);
        EXPECT_EQ(transform.GetScaleType(), c.type) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST_F(TransformTest, WorldMatrixMatchesPlainProductAcrossLongChains)
{
    // Deeper than one call's chain of 31, so the walk above it is used too.
    std::vector<Transform*> chain = MakeChain(40);
    // The order matters: after 0 and 5, links 0 to 5 are cached. The query for 39 then collects
    // the 31 links from 39 down to 9, and link 8 is computed by the separate walk, which stops at
    // the cached link 5. Link 30 is answered from the cache.
    for (Transform* transform : {chain[0], chain[5], chain[39], chain[30]})
    {
        Matrix4x4f cached;
        transform->GetWorldMatrixAndType(cached);
        EXPECT_TRUE(MatricesApproximatelyEqual(cached, ProductOfLocalMatrices(*transform), 1e-3f));
        ExpectNear(transform->GetPosition(), ProductOfLocalMatrices(*transform).GetPosition(), 1e-3f);
    }
    // This has to invalidate every link below 2 as well; otherwise 39 would return its old cached
    // matrix.
    chain[2]->SetLocalPosition(Vector3f(7, 7, 7));
    Matrix4x4f updated;
    chain[39]->GetWorldMatrixAndType(updated);
    EXPECT_TRUE(MatricesApproximatelyEqual(updated, ProductOfLocalMatrices(*chain[39]), 1e-3f));
}

TEST_F(TransformTest, TransformTypeTracksMirroringParity)
{
    Transform& parent = TransformOf(MakeObject("P"));
    Transform& child = TransformOf(MakeObject("C"));
    child.SetParent(&parent, 0);
    Matrix4x4f matrix;
    // Without any scale in the chain no type bit is set.
    EXPECT_EQ(child.GetWorldMatrixAndType(matrix), 0);

    parent.SetLocalScale(Vector3f(-1, 1, 1));
    // The child itself is unscaled, so both bits come from its father.
    EXPECT_EQ(child.GetWorldMatrixAndType(matrix), kTransformNonUniformScale | kTransformOddNegativeScale);
    child.SetLocalScale(Vector3f(-2, 1, 1));
    // Mirrors in father and child cancel: the odd bit goes, and the non-uniform bit stays.
    EXPECT_EQ(child.GetWorldMatrixAndType(matrix), kTransformNonUniformScale);
    child.SetLocalScale(Vector3f(2, 2, 2));
    // A father's type must not depend on its child's scale.
    EXPECT_EQ(parent.GetWorldMatrixAndType(matrix), kTransformNonUniformScale | kTransformOddNegativeScale);
}

TEST_F(TransformTest, ConversionsRoundTrip)
{
    std::vector<Transform*> chain = MakeChain(4);
    Transform& leaf = *chain[3];
    Vector3f point(1.5f, -2.0f, 0.25f);
    ExpectNear(leaf.InverseTransformPoint(leaf.TransformPoint(point)), point);
    // The matrix is applied by hand, row by row with the translation in column 3, so the check
    // does not lean on InverseTransformPoint.
    Matrix4x4f worldToLocal = leaf.GetWorldToLocalMatrix();
    Vector3f world = leaf.TransformPoint(point);
    Vector3f local(worldToLocal.Get(0, 0) * world.x + worldToLocal.Get(0, 1) * world.y +
                       worldToLocal.Get(0, 2) * world.z + worldToLocal.Get(0, 3),
                   worldToLocal.Get(1, 0) * world.x + worldToLocal.Get(1, 1) * world.y +
                       worldToLocal.Get(1, 2) * world.z + worldToLocal.Get(1, 3),
                   worldToLocal.Get(2, 0) * world.x + worldToLocal.Get(2, 1) * world.y +
                       worldToLocal.Get(2, 2) * world.z + worldToLocal.Get(2, 3));
    ExpectNear(local, point, 1e-3f);

    // The setter has to undo the scales and mirrors of three fathers to find the local position.
    leaf.SetPosition(Vector3f(3, 4, 5));
    ExpectNear(leaf.GetPosition(), Vector3f(3, 4, 5), 1e-3f);
    leaf.SetRotation(Rotation(0.3f, 0.2f, 0.1f));
    ExpectSameRotation(leaf.GetRotation(), Rotation(0.3f, 0.2f, 0.1f));
}

TEST_F(TransformTest, SetParentRefusesCycles)
{
    std::vector<Transform*> chain = MakeChain(3);
    // A transform may be neither its own father nor the child of its own descendant. A refusal
    // must leave both links as they were.
    EXPECT_FALSE(chain[0]->SetParent(chain[0], 0));
    EXPECT_FALSE(chain[0]->SetParent(chain[2], 0));
    EXPECT_EQ(chain[0]->GetParent(), nullptr);
    EXPECT_EQ(chain[2]->GetParent(), chain[1]);
    // The father is already the right one, so this counts as success and not as a refusal.
    EXPECT_TRUE(chain[2]->SetParent(chain[1], 0));
}

TEST_F(TransformTest, ReparentingWithWorldPositionKeptSendsOnlyTheParentChange)
{
    std::vector<Transform*> chain = MakeChain(2);
    Transform& other = TransformOf(MakeObject("Other"));
    // A uniform father scale adds no shear, so the lossy world scale can be kept: the local scale
    // is halved to make up for the 2.
    other.SetLocalTRS(Vector3f(5, -3, 2), Rotation(0.4f, -0.2f, 0.7f), Vector3f(2, 2, 2));
    Transform& moved = *chain[1];
    Vector3f position = moved.GetPosition();
    Quaternionf rotation = moved.GetRotation();
    Vector3f scale = moved.GetWorldScaleLossy();
    SceneLog().clear();

    ASSERT_TRUE(moved.SetParent(&other, kWorldPositionStays));
    ExpectNear(moved.GetPosition(), position);
    ExpectSameRotation(moved.GetRotation(), rotation);
    ExpectNear(moved.GetWorldScaleLossy(), scale, 1e-3f);
    // Only the father bit is announced, because the world position, rotation and scale stayed the
    // same.
    EXPECT_EQ(SceneLogWith("changed"), (Strings{"1:changed 32"}));
    EXPECT_EQ(SceneLogWith("parent"), (Strings{"1:before-parent", "1:parent"}));
    // The old father alone shows up, since the new one carries no probe.
    EXPECT_EQ(SceneLogWith("children"), (Strings{"0:children"}));
}

TEST_F(TransformTest, EveryDescendantHearsOfTheNewParent)
{
    std::vector<Transform*> chain = MakeChain(4);
    Transform& other = TransformOf(MakeObject("Other"));
    SceneLog().clear();
    chain[1]->SetParent(&other, 0);
    // The colon in the filter keeps the "before-parent" entries out.
    EXPECT_EQ(SceneLogWith(":parent"), (Strings{"1:parent", "2:parent", "3:parent"}));
    // 43 is 32 + 11, the new father plus position, rotation and scale, as the local values now
    // apply under another father. The descendants get 299, which is 43 + 256.
    EXPECT_EQ(SceneLogWith("changed"), (Strings{"1:changed 43", "2:changed 299", "3:changed 299"}));
}

TEST_F(TransformTest, SilentReparentingAndRemovalFromTheFather)
{
    std::vector<Transform*> chain = MakeChain(3);
    Transform& other = TransformOf(MakeObject("Other"));
    SceneLog().clear();
    ASSERT_TRUE(chain[2]->SetParent(&other, kDisableTransformMessage));
    EXPECT_TRUE(SceneLog().empty());
    EXPECT_EQ(chain[2]->GetParent(), &other);

    chain[1]->RemoveFromParent(true);
    EXPECT_EQ(chain[0]->GetChildCount(), 0);
    // The warning comes while the old link still stands, then the change itself, then the parent
    // message.
    EXPECT_EQ(SceneLogWith("1:"), (Strings{"1:before-parent", "1:changed 32", "1:parent"}));
    EXPECT_EQ(SceneLogWith("0:"), (Strings{"0:children"}));
    // The father pointer stays for the destroy path that follows.
    chain[1]->SetParentInternal(nullptr);
}

TEST_F(TransformTest, SiblingIndexMovesWithinTheFather)
{
    Transform& father = TransformOf(MakeObject("F"));
    std::vector<Transform*> children;
    for (const char* name : {"a", "b", "c"})
    {
        GameObject& child = MakeObject(name);
        Add<ProbeComponent>(child);
        TransformOf(child).SetParent(&father, 0);
        children.push_back(&TransformOf(child));
    }
    SceneLog().clear();
    // "b" already sits at index 1, so even a notifying call sends nothing.
    children[1]->SetSiblingIndex(1, true);
    EXPECT_TRUE(SceneLog().empty());

    // Both a negative index and one past the end mean the last place, here 2.
    for (int index : {-1, 7})
    {
        children[0]->SetSiblingIndex(index, true);
        EXPECT_EQ(father.GetChild(2), children[0]);
        EXPECT_EQ(children[0]->GetSiblingIndex(), 2);
        // Put back without a message, so the log gains only the one entry of each notifying move.
        children[0]->SetSiblingIndex(0, false);
    }
    EXPECT_EQ(SceneLogWith("a:changed"), (Strings{"a:changed 128", "a:changed 128"}));
    // A transform without a father reports index 0.
    EXPECT_EQ(TransformOf(MakeObject("Root")).GetSiblingIndex(), 0);
}

TEST_F(TransformTest, MovingTheRootOfTenThousandNotifiesEveryReceiverOnce)
{
    GameObject& rootObject = MakeObject("root");
    Add<ProbeComponent>(rootObject);
    Transform& root = TransformOf(rootObject);
    std::vector<Transform*> all{&root};
    // 1 root + 99 middles + 99 * 100 leaves = 10000 objects, each with its own name so the log can
    // be counted per object.
    for (int i = 0; i < 99; ++i)
    {
        GameObject& middle = MakeObject(("m" + std::to_string(i)).c_str());
        Add<ProbeComponent>(middle);
        TransformOf(middle).SetLocalTRS(Vector3f(float(i), 0, 1), Rotation(0, 0.01f * float(i), 0), Vector3f(1, 2, 1));
        TransformOf(middle).SetParent(&root, 0);
        all.push_back(&TransformOf(middle));
        for (int j = 0; j < 100; ++j)
        {
            GameObject& leaf = MakeObject(("l" + std::to_string(i) + "." + std::to_string(j)).c_str());
            Add<ProbeComponent>(leaf);
            TransformOf(leaf).SetLocalPosition(Vector3f(0, float(j), 0));
            TransformOf(leaf).SetParent(&TransformOf(middle), 0);
            all.push_back(&TransformOf(leaf));
        }
    }
    ASSERT_EQ(all.size(), 10000u);
    Matrix4x4f unused;
    // Fills every cache first, so that a cache the move fails to clear shows up in the comparison
    // at the end.
    for (Transform* transform : all)
        transform->GetWorldMatrixAndType(unused);
    SceneLog().clear();

    root.SetPositionAndRotation(Vector3f(10, 20, 30), Rotation(0.5f, 0.25f, 0));
    // Counts entries by the name before the colon. A count of 2 would mean that a subtree was
    // visited twice.
    std::map<std::string, int> notified;
    for (const std::string& entry : SceneLog())
        ++notified[entry.substr(0, entry.find(':'))];
    EXPECT_EQ(notified.size(), 10000u);
    for (const auto& [name, count] : notified)
        ASSERT_EQ(count, 1) << name;
    for (Transform* transform : all)
    {
        Matrix4x4f world;
        transform->GetWorldMatrixAndType(world);
        ASSERT_TRUE(MatricesApproximatelyEqual(world, ProductOfLocalMatrices(*transform), 1e-3f));
    }
}

TEST_F(TransformTest, CheckConsistencyMendsValuesAndChildLists)
{
    Transform& father = TransformOf(MakeObject("F"));
    Transform& child = TransformOf(MakeObject("C"));
    child.SetParent(&father, 0);
    // With these two calls the father lists the child three times.
    father.AppendChildInternal(&child);
    father.AppendChildInternal(&child);
    // The raw setter keeps the 1 in w. A normalising setter would divide by a NaN length and spoil
    // all four components.
    child.SetLocalRotationRaw(Quaternionf(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1));
    child.SetLocalPosition(Vector3f(std::numeric_limits<float>::infinity(), 2, 3));
    LogCapture console;

    child.CheckConsistency();
    father.CheckConsistency();
    // The NaN becomes 0, which leaves (0, 0, 0, 1), the identity.
    EXPECT_EQ(child.GetLocalRotation(), Quaternionf());
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(0, 2, 3));
    EXPECT_EQ(father.GetChildCount(), 1);
    // Two extra links are removed, but they are reported once per child, and the mended values are
    // not reported at all.
    EXPECT_EQ(console.Lines().size(), 1u);
    EXPECT_TRUE(console.Contains("CheckConsistency: Transform child is linked multiple times to parent; removed "
                                 "extraneous links from parent"));

    // A child listed by a father it does not name leaves the list; one that
    // names a father who does not list it is appended there.
    Transform& other = TransformOf(MakeObject("O"));
    Transform& stray = TransformOf(MakeObject("S"));
    stray.SetParent(&other, 0);
    father.AppendChildInternal(&stray);
    Transform& orphan = TransformOf(MakeObject("Orphan"));
    // Sets the pointer alone, so the father does not list this child yet.
    orphan.SetParentInternal(&father);
    LogCapture more;
    father.CheckConsistency();
    orphan.CheckConsistency();
    EXPECT_EQ(more.Count("CheckConsistency: Transform child has another parent"), 1);
    // The stray has left and the orphan has been appended behind "C", so the father lists two
    // children again.
    EXPECT_EQ(father.GetChildCount(), 2);
    EXPECT_EQ(father.GetChild(1), &orphan);
    EXPECT_EQ(other.GetChild(0), &stray);
}

TEST_F(TransformTest, ResetAndTheAwakeAfterLoadingAnnounceTheirChanges)
{
    std::vector<Transform*> chain = MakeChain(2);
    SceneLog().clear();
    chain[0]->Reset();
    // The reset announces 11, position, rotation and scale together; the child inherits it as 11 +
    // 256 = 267.
    EXPECT_EQ(SceneLogWith("changed"), (Strings{"0:changed 11", "1:changed 267"}));
    EXPECT_EQ(chain[0]->GetLocalScale(), Vector3f(1, 1, 1));
    EXPECT_EQ(chain[0]->GetScaleType(), kNoScale);

    // Only the awake after loading announces, as the engine's own recalculation.
    SceneLog().clear();
    chain[0]->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_TRUE(SceneLogWith("changed").empty());
    chain[0]->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // 75 is 11 + 64, and the child gets 75 + 256 = 331.
    EXPECT_EQ(SceneLogWith("changed"), (Strings{"0:changed 75", "1:changed 331"}));
}

TEST_F(TransformTest, RelativePathsFollowNamesAndFathers)
{
    GameObject& top = MakeObject("t");
    GameObject& a = MakeObject("a");
    GameObject& b = MakeObject("b");
    TransformOf(a).SetParent(&TransformOf(top), 0);
    TransformOf(b).SetParent(&TransformOf(top), 0);

    // The path goes down to "a", back up to "t" and then down to "b"; an empty path yields the
    // start itself.
    EXPECT_EQ(FindRelativeTransformWithPath(&TransformOf(top), "a/../b", false), &TransformOf(b));
    EXPECT_EQ(FindRelativeTransformWithPath(&TransformOf(top), "", false), &TransformOf(top));
    EXPECT_EQ(FindRelativeTransformWithPath(&TransformOf(top), "..", false), nullptr);
    EXPECT_EQ(FindRelativeTransformWithPath(&TransformOf(a), "..", false), &TransformOf(top));
    EXPECT_EQ(FindRelativeTransformWithPath(&TransformOf(top), "c", false), nullptr);
    // The object still exists, but a search limited to active objects has to pass it over.
    b.SetActive(false);
    EXPECT_EQ(FindRelativeTransformWithPath(&TransformOf(top), "b", true), nullptr);
    EXPECT_EQ(CalculateTransformPath(&TransformOf(b), nullptr), "t/b");
    // The given root is left out of the path, so a transform relative to itself gives an empty
    // string.
    EXPECT_EQ(CalculateTransformPath(&TransformOf(b), &TransformOf(top)), "b");
    EXPECT_EQ(CalculateTransformPath(&TransformOf(top), &TransformOf(top)), "");
}

TEST_F(TransformTest, ActivePathMatchesTheStartOfThePathAgainstWholeNames)
{
    GameObject& cam = MakeObject("Cam");
    // "Cam" matches the start of "Camera", but the rest, "era", has to be the name of a child, and
    // there is none yet.
    EXPECT_EQ(FindActiveTransformWithPath("Camera"), nullptr);
    GameObject& era = MakeObject("era");
    TransformOf(era).SetParent(&TransformOf(cam), 0);
    // The slash between an object's name and the rest of the path is optional at this first step.
    EXPECT_EQ(FindActiveTransformWithPath("Camera"), &TransformOf(era));
    EXPECT_EQ(FindActiveTransformWithPath("Cam"), &TransformOf(cam));
    EXPECT_EQ(FindActiveTransformWithPath("/Cam/era"), &TransformOf(era));
    // A leading slash accepts only objects without a father as the start, and "era" has one.
    EXPECT_EQ(FindActiveTransformWithPath("/era"), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath("/"), nullptr);

    era.SetActive(false);
    // The match on "Cam" still succeeds, but its child "era" is now inactive and is skipped.
    EXPECT_EQ(FindActiveTransformWithPath("Camera"), nullptr);

    // Tagged game objects are searched first.
    GameObject& tagged = MakeObject("Cam");
    tagged.SetTag(5);
    EXPECT_EQ(FindActiveTransformWithPath("Cam"), &TransformOf(tagged));
}

TEST_F(TransformTest, DeferredWritesAnnounceOnceWhenFlushed)
{
    std::vector<Transform*> chain = MakeChain(3);
    Quaternionf rotation = chain[1]->GetLocalRotation();
    SceneLog().clear();

    // The negated quaternion is the same rotation, so nothing becomes pending.
    chain[1]->SetLocalRotationDeferred(-rotation);
    EXPECT_EQ(chain[1]->GetPendingChanges(), 0);
    chain[1]->SetLocalPositionDeferred(Vector3f(9, 9, 9));
    chain[2]->SetLocalScaleDeferred(Vector3f(3, 3, 3));
    EXPECT_TRUE(SceneLog().empty());

    chain[0]->FlushDeferredChanges();
    // The flush starts at a clean root and finds the pending links below it. Link 2 has its own
    // pending scale, 8, and gets the position bit from link 1: 8 + 1 = 9. The inherited bit is
    // dropped because it changed itself too.
    EXPECT_EQ(SceneLogWith("changed"), (Strings{"1:changed 1", "2:changed 9"}));
    EXPECT_EQ(chain[2]->GetPendingChanges(), 0);
    ExpectNear(chain[2]->GetPosition(), ProductOfLocalMatrices(*chain[2]).GetPosition(), 1e-3f);
}
