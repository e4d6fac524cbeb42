/*
 * Gives newly emitted particles a start position and heading drawn from a geometric shape, and
 * estimates the box they may reach. Start computes the cone's sine and cosine once; then, for each
 * new particle, SampleShape draws a point and heading in the shape's own space and ApplySample
 * carries them through the emitter's scale and matrix into the particle arrays. Mesh shapes go to
 * StartOnMesh, which rejoins this path at ApplySample. The draws share one generator, m_Random, so
 * adding, dropping or reordering a draw shifts what later particles get from the same seed.
 * CalculateProceduralBounds describes the shapes a second time, as boxes.
 */
#include "Runtime/Particles/Modules/ShapeModule.h"

#include "Runtime/Mesh/Mesh.h"

#include "Runtime/Particles/ParticleMath.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kShapePi = 3.1415927f;
constexpr float kShapeTwoPi = 6.2831855f;
// Directions and rim vectors this short count as none.
constexpr float kShortestShapeVector = 1e-5f;
// The smallest distance from a circle's centre.
constexpr float kCircleInnerRadius = 1e-5f;
// An axis of rotation this short (squared) is taken from elsewhere.
constexpr double kShortestAxisSquared = 0.01;
// The thickness of the flat shapes' boxes.
constexpr float kFlatShapeThickness = 0.1f;
// CheckConsistency raises smaller radii to this. The round shapes take their heading from their
// position, so a radius of zero would leave them without one.
constexpr float kMinRadius = 0.01f;
constexpr float kMaxAngle = 90.0f;
constexpr float kMaxArc = 360.0f;

float DegreesToRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * kShapePi;
}

// v / |v|, or zero when it is not longer than the limit.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    // The comparison is strict and comes before the division, so a zero vector is never divided by
    // its own length.
    const float length = Magnitude(v);
    return length > kShortestShapeVector ? v / length : Vector3f();
}

Vector3f Multiply(const Vector3f& a, const Vector3f& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
} // namespace

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& ro)
{
    // Restarts the sequence behind DrawFloat and the mesh picks, so equal resolved seeds repeat
    // the same series of draws.
    m_Random.SetSeed(ResolveParticleRandomSeed(ro.randomSeed));
}

void ShapeModule::CheckConsistency()
{
    // Out-of-range values move to the nearest end of the enum, for example -3 to kSphere and 99 to
    // kSingleSidedEdge, so the type switches see a listed shape.
    type = std::clamp<int32_t>(type, kSphere, kSingleSidedEdge);
    placementMode = std::clamp<int32_t>(placementMode, kVertex, kTriangle);
    angle = std::clamp(angle, 0.0f, kMaxAngle);
    arc = std::clamp(arc, 0.0f, kMaxArc);
    radius = std::max(radius, kMinRadius);
    length = std::max(length, 0.0f);
    boxX = std::max(boxX, 0.0f);
    boxY = std::max(boxY, 0.0f);
    boxZ = std::max(boxZ, 0.0f);
}

// Returns a point and heading before the emitter's scale and matrix. The heading need not have
// unit length, as ApplySample normalizes it. Cones, the box and the edge set their own heading and
// return early; the round shapes break out of the switch and share the code at the end.
ShapeModule::ShapeSample ShapeModule::SampleShape(float sinAngle, float cosAngle)
{
    const float r = radius;
    ShapeSample sample;
    // A point of the unit sphere's surface from two draws (height, then angle).
    const auto spherePoint = [this](float& height) {
        const float u1 = DrawFloat();
        const float u2 = DrawFloat();
        // Equal slices of height cover equal areas of a sphere, so an even draw of height spreads
        // the points evenly over the surface. A draw of 0.25 gives height 0.5 and a ring radius of
        // sqrt(0.75), about 0.866.
        height = (1.0f - u1) - u1;
        const float phi = kShapeTwoPi * (1.0f - u2);
        const float ring = std::sqrt(1.0f - height * height);
        return Vector3f(ring * std::cos(phi), ring * std::sin(phi), height);
    };
    // A point of the base disc (angle, then distance) and its cone direction.
    const auto discPoint = [&](float& phi, float& rho) {
        phi = kShapeTwoPi * (1.0f - DrawFloat());
        // The square root spreads points evenly over the disc's area; without it they would crowd
        // at the centre. rho is a fraction of the radius, and coneDirection uses it again to set
        // the tilt.
        rho = std::sqrt(1.0f - DrawFloat());
        return Vector3f(r * rho * std::cos(phi), r * rho * std::sin(phi), 0.0f);
    };
    const auto rimDirection = [this]() {
        const float phi = kShapeTwoPi * (1.0f - DrawFloat());
        const float c = std::cos(phi);
        const float s = std::sin(phi);
        const float length = std::sqrt(c * c + s * s);
        // Dividing by the length removes the rounding error of the sine and cosine, so the rim
        // vector is of unit length to float precision.
        return length > kShortestShapeVector ? Vector3f(c / length, s / length, 0.0f) : Vector3f();
    };
    const auto coneDirection = [&](float phi, float rho) {
        // The tilt grows with the distance from the axis: a point at the centre (rho 0) heads
        // straight along z, and one on the rim (rho 1) leans by the full cone angle. Between them
        // the vector is shorter than 1, so it must be normalized before a distance is multiplied
        // in.
        return Vector3f(sinAngle * rho * std::cos(phi), sinAngle * rho * std::sin(phi), cosAngle);
    };
    const auto randomConeDirection = [&]() {
        const float phi = kShapeTwoPi * (1.0f - DrawFloat());
        const float rho = std::sqrt(1.0f - DrawFloat());
        return coneDirection(phi, rho);
    };

    switch (type)
    {
    case kSphere:
    case kHemisphere:
    {
        float height;
        const Vector3f surface = spherePoint(height);
        // The cube root evens out the density by volume, since a ball of half the radius holds an
        // eighth of the volume: a draw of 0.125 gives a depth of 0.5.
        const float depth = std::pow(DrawFloat(), 0.33333334f);
        sample.position = (surface * depth) * r;
        break;
    }
    case kSphereShell:
    case kHemisphereShell:
    {
        float height;
        sample.position = spherePoint(height) * r;
        break;
    }
    case kCone:
    case kConeVolume:
    {
        float phi, rho;
        sample.position = discPoint(phi, rho);
        // With randomDirection the heading comes from a fresh disc draw, so it no longer depends
        // on the start point but still stays within the cone's angle.
        if (type == kCone && randomDirection)
            sample.direction = randomConeDirection();
        else
            sample.direction = coneDirection(phi, rho);
        // The start point slides along its own heading by a random part of length. If
        // randomDirection is set, ApplySample replaces the heading later, but the position still
        // follows the cone.
        if (type == kConeVolume)
            sample.position = sample.position + NormalizedOrZero(sample.direction) * (length * DrawFloat());
        return sample;
    }
    case kConeShell:
    case kConeVolumeShell:
    {
        const Vector3f rim = rimDirection();
        sample.position = rim * r;
        if (type == kConeShell && randomDirection)
            sample.direction = randomConeDirection();
        else
            sample.direction = Vector3f(sinAngle * rim.x, sinAngle * rim.y, cosAngle);
        if (type == kConeVolumeShell)
            sample.position = sample.position + NormalizedOrZero(sample.direction) * (length * DrawFloat());
        return sample;
    }
    case kBox:
    {
        const Vector3f half(boxX / 2.0f, boxY / 2.0f, boxZ / 2.0f);
        for (int axis = 0; axis < 3; ++axis)
        {
            const float u = DrawFloat();
            // Runs evenly from +half at a draw of 0 to -half at 1. With a half size of 2, a draw
            // of 0.25 gives 1.5 - 0.5 = 1.
            sample.position[axis] = half[axis] * (1.0f - u) - half[axis] * u;
        }
        sample.direction = Vector3f(0.0f, 0.0f, 1.0f);
        return sample;
    }
    case kCircle:
    {
        const float phi = DegreesToRadians(arc) * (1.0f - DrawFloat());
        const float u = DrawFloat();
        // The distance itself is drawn evenly, without the square root of the cone's disc, so
        // points lie denser towards the centre.
        const float rho = kCircleInnerRadius * u + r * (1.0f - u);
        sample.position = Vector3f(rho * std::cos(phi), rho * std::sin(phi), 0.0f);
        break;
    }
    case kCircleEdge:
    {
        const float phi = DegreesToRadians(arc) * (1.0f - DrawFloat());
        sample.position = Vector3f(r * std::cos(phi), r * std::sin(phi), 0.0f);
        break;
    }
    default:
    {
        const float u = DrawFloat();
        sample.position = Vector3f(r * (1.0f - u) - r * u, 0.0f, 0.0f);
        sample.direction = Vector3f(0.0f, 1.0f, 0.0f);
        return sample;
    }
    }
    // The round shapes head outward; hemispheres keep to z >= 0.
    if (type == kHemisphere || type == kHemisphereShell)
        sample.position.z = std::fabs(sample.position.z);
    // Taken after the hemispheres' z has been folded upward, so their headings also keep to z >=
    // 0.
    sample.direction = sample.position;
    return sample;
}

// Moves and turns one particle. The position, velocity and, for the tint in StartOnMesh, colour
// must already hold their start values, because this code adds to the position and keeps the
// velocity's magnitude.
void ShapeModule::ApplySample(ShapeSample sample, bool randomizeDirection, const ParticleSystemState& st,
                              ParticleSystemParticles& particles, const Matrix4x4f& emitMatrix, size_t index)
{
    if (randomizeDirection)
    {
        const float u1 = DrawFloat();
        const float u2 = DrawFloat();
        // The same even spread over the sphere as in SampleShape. The two draws happen only when
        // the direction is randomized, so that flag also changes the sequence for the particles
        // that follow.
        const float z = (1.0f - u1) - u1;
        const float phi = kShapeTwoPi * (1.0f - u2);
        const float ring = std::sqrt(1.0f - z * z);
        sample.direction = Vector3f(ring * std::cos(phi), ring * std::sin(phi), z);
    }
    const Vector3f direction = NormalizedOrZero(sample.direction);
    // Subtracting the matrix's own position leaves only the turned and scaled shape offset, so the
    // translation is not added on top of the position the particle already has. The emitter's
    // scale acts on the position but not on the heading.
    const Vector3f offset =
        MultiplyPoint(emitMatrix, Multiply(sample.position, st.emitterScale)) - emitMatrix.GetPosition();
    particles.position[index] = particles.position[index] + offset;
    // Only the magnitude of the old velocity survives; its direction is replaced. A sample without
    // a direction gives a zero velocity.
    const float speed = Magnitude(particles.velocity[index]);
    particles.velocity[index] = MultiplyVector(emitMatrix, direction * speed);
    if (!particles.usesAxisOfRotation)
        return;
    const auto squared = [](const Vector3f& a) { return double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z; };
    // This is the cross product of the z axis with the heading, so it is perpendicular to both. It
    // shrinks as the heading nears z: at a squared length of 0.01, about 5.7 degrees from z, the
    // offset is tried in the same way, and then the y axis. Whichever is kept is longer than 0.1,
    // so the final division cannot be by zero.
    Vector3f axis(-direction.y, direction.x, 0.0f);
    if (squared(axis) <= kShortestAxisSquared)
        axis = Vector3f(-offset.y, offset.x, 0.0f);
    if (squared(axis) <= kShortestAxisSquared)
        axis = Vector3f(0.0f, 1.0f, 0.0f);
    particles.axisOfRotation[index] = axis / Magnitude(axis);
}

void ShapeModule::Start(const ParticleSystemState& st, ParticleSystemParticles& particles, const Matrix4x4f& emitMatrix,
                        size_t first)
{
    if (type == kMesh)
    {
        StartOnMesh(st, particles, emitMatrix, first);
        return;
    }
    const float coneAngle = DegreesToRadians(angle);
    const float sinAngle = std::sin(coneAngle);
    const float cosAngle = std::cos(coneAngle);
    // The cones drawn from their rim or disc with randomDirection have drawn
    // their direction already.
    const bool randomize = randomDirection && type != kCone && type != kConeShell;
    for (size_t i = first; i < particles.GetCount(); ++i)
        ApplySample(SampleShape(sinAngle, cosAngle), randomize, st, particles, emitMatrix, i);
}

// Builds a box for the start points and a range for each component of the heading, then combines
// them axis by axis with the travel distances. The previous contents of bounds are not read.
void ShapeModule::CalculateProceduralBounds(ParticleBounds& bounds, const Vector3f& emitterScale, float nearTravel,
                                            float farTravel) const
{
    const float r = radius;
    const float coneAngle = DegreesToRadians(angle);
    Vector3f shapeMin, shapeMax;
    switch (type)
    {
    case kSphere:
    case kSphereShell:
        shapeMin = Vector3f(-r, -r, -r);
        shapeMax = Vector3f(r, r, r);
        break;
    case kHemisphere:
    case kHemisphereShell:
        shapeMin = Vector3f(-r, -r, 0.0f);
        shapeMax = Vector3f(r, r, r);
        break;
    case kCone:
    case kConeShell:
        shapeMin = Vector3f(-r, -r, 0.0f);
        shapeMax = Vector3f(r, r, 0.0f);
        break;
    case kBox:
        shapeMax = Vector3f(boxX / 2.0f, boxY / 2.0f, boxZ / 2.0f);
        shapeMin = -shapeMax;
        break;
    case kMesh:
        // Without a bound mesh or a submesh both corners stay zero, so the shape counts as a point
        // at the origin.
        if (m_BoundMesh != nullptr && m_BoundMesh->GetSubMeshCount() > 0)
        {
            const AABB& box = m_BoundMesh->GetSubMesh(0).localAABB;
            shapeMin = box.m_Center - box.m_Extent;
            shapeMax = box.m_Center + box.m_Extent;
        }
        break;
    case kConeVolume:
    case kConeVolumeShell:
    {
        // A rim point moves outward by length times the sine of the angle. With radius 1, length 5
        // and 30 degrees the reach is 1 + 2.5 = 3.5.
        const float reach = r + length * std::sin(coneAngle);
        shapeMin = Vector3f(-reach, -reach, 0.0f);
        shapeMax = Vector3f(reach, reach, length * std::cos(coneAngle));
        break;
    }
    case kCircle:
    case kCircleEdge:
        shapeMin = Vector3f(-r, -r, -kFlatShapeThickness);
        shapeMax = Vector3f(r, r, kFlatShapeThickness);
        break;
    default:
        shapeMin = Vector3f(-r, -kFlatShapeThickness, -kFlatShapeThickness);
        shapeMax = Vector3f(r, kFlatShapeThickness, kFlatShapeThickness);
        break;
    }
    // Only the shape's box is scaled, as in ApplySample, where the emitter's scale leaves the
    // heading alone.
    shapeMin = Multiply(shapeMin, emitterScale);
    shapeMax = Multiply(shapeMax, emitterScale);

    // The full range is the default and serves the shapes not narrowed below, such as spheres,
    // circles and meshes.
    Vector3f directionMin(-1.0f, -1.0f, -1.0f);
    Vector3f directionMax(1.0f, 1.0f, 1.0f);
    const float sinAngle = std::sin(coneAngle);
    const bool cone = type == kCone || type == kConeShell || type == kConeVolume || type == kConeVolumeShell;
    if (randomDirection)
    {
        if (type == kCone || type == kConeShell)
        {
            directionMin = Vector3f(-sinAngle, -sinAngle, 0.0f);
            directionMax = Vector3f(sinAngle, sinAngle, 1.0f);
        }
        else
        {
            // With headings to all sides the sign of the travel has no meaning. A negative far
            // travel would otherwise pull the box inward in the sums below.
            nearTravel = std::fabs(nearTravel);
            farTravel = std::fabs(farTravel);
        }
    }
    else if (type == kHemisphere || type == kHemisphereShell)
        directionMin = Vector3f(-1.0f, -1.0f, 0.0f);
    else if (cone)
    {
        directionMin = Vector3f(-sinAngle, -sinAngle, 0.0f);
        directionMax = Vector3f(sinAngle, sinAngle, 1.0f);
    }
    else if (type == kBox)
    {
        directionMin = Vector3f();
        directionMax = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (type == kSingleSidedEdge)
    {
        directionMin = Vector3f();
        directionMax = Vector3f(0.0f, 1.0f, 0.0f);
    }

    for (int axis = 0; axis < 3; ++axis)
    {
        const float a = nearTravel;
        const float b = farTravel;
        // The shape's own edge is among the candidates, so travel can widen the box but not shrink
        // it. A sphere of radius 1 at scale 1, with near travel 0 and far travel 5, gives min(0,
        // 0, -1 - 5, -1) = -6, and the maximum is 6 likewise.
        bounds.min[axis] = std::min(
            {a * directionMax[axis], a * directionMin[axis], shapeMin[axis] + b * directionMin[axis], shapeMin[axis]});
        bounds.max[axis] = std::max(
            {shapeMax[axis], shapeMax[axis] + b * directionMax[axis], a * directionMax[axis], a * directionMin[axis]});
    }
}
