/*
 * Resizes, copies and merges particle buffers stored as parallel arrays. Resize, Reserve and
 * CopyParticle go through one common list of the arrays in use, which keeps these equally long, so
 * that an index means the same particle in each. Append grows the buffer first and then fills the
 * new entries array by array. Optional arrays are left alone until a setter brings them into use
 * and sizes them to the current count.
 */
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <algorithm>

namespace
{
// Calls visit(array) for every array of the buffer in use.
template<class Buffer, class Visit>
void ForEachArrayInUse(Buffer& particles, Visit&& visit)
{
    // An array missing from this list would keep its old size when the buffer grows, and its
    // values would stay behind when a particle is moved. A new array needs a line here and one in
    // Append.
    visit(particles.position);
    visit(particles.velocity);
    visit(particles.animatedVelocity);
    if (particles.usesAxisOfRotation)
        visit(particles.axisOfRotation);
    visit(particles.rotation);
    if (particles.usesRotationalSpeed)
        visit(particles.rotationalSpeed);
    visit(particles.size);
    visit(particles.color);
    visit(particles.randomSeed);
    visit(particles.lifetime);
    visit(particles.invStartLifetime);
    for (int i = 0; i < particles.numEmitAccumulators; ++i)
        visit(particles.emitAccumulator[i]);
}

template<class T>
void AppendArray(dynamic_array<T>& to, const dynamic_array<T>& from, size_t at)
{
    // std::copy does not enlarge the target, so the caller must have resized it to at least at +
    // from.size().
    std::copy(from.begin(), from.end(), to.begin() + at);
}
} // namespace

void ParticleSystemParticles::Resize(size_t count)
{
    ForEachArrayInUse(*this, [count](auto& array) { array.resize(count); });
}

void ParticleSystemParticles::Reserve(size_t count)
{
    ForEachArrayInUse(*this, [count](auto& array) { array.reserve(count); });
}

void ParticleSystemParticles::CopyParticle(size_t from, size_t to)
{
    ForEachArrayInUse(*this, [from, to](auto& array) { array[to] = array[from]; });
}

void ParticleSystemParticles::Append(const ParticleSystemParticles& other)
{
    // The old count must be read before Resize changes it: appending 2 particles to 3 gives at = 3
    // and fills entries 3 and 4.
    const size_t at = GetCount();
    Resize(at + other.GetCount());
    AppendArray(position, other.position, at);
    AppendArray(velocity, other.velocity, at);
    AppendArray(animatedVelocity, other.animatedVelocity, at);
    AppendArray(rotation, other.rotation, at);
    AppendArray(size, other.size, at);
    AppendArray(color, other.color, at);
    AppendArray(randomSeed, other.randomSeed, at);
    AppendArray(lifetime, other.lifetime, at);
    AppendArray(invStartLifetime, other.invStartLifetime, at);
    // An optional array the other buffer does not use keeps its new-entry values.
    if (usesAxisOfRotation && other.usesAxisOfRotation)
        AppendArray(axisOfRotation, other.axisOfRotation, at);
    if (usesRotationalSpeed && other.usesRotationalSpeed)
        AppendArray(rotationalSpeed, other.rotationalSpeed, at);
    for (int i = 0; i < std::min(numEmitAccumulators, other.numEmitAccumulators); ++i)
        AppendArray(emitAccumulator[i], other.emitAccumulator[i], at);
}

void ParticleSystemParticles::SetUsesAxisOfRotation()
{
    if (usesAxisOfRotation)
        return;
    usesAxisOfRotation = true;
    axisOfRotation.resize(GetCount(), Vector3f(0.0f, 1.0f, 0.0f));
}

void ParticleSystemParticles::SetUsesRotationalSpeed()
{
    if (usesRotationalSpeed)
        return;
    usesRotationalSpeed = true;
    rotationalSpeed.resize(GetCount(), 0.0f);
}

void ParticleSystemParticles::SetUsesCollisionEvents(bool uses)
{
    usesCollisionEvents = uses;
    if (!uses)
        collisionEvents.Clear();
}

void ParticleSystemParticles::SetNumEmitAccumulators(int count)
{
    count = std::clamp(count, 0, kMaxEmitAccumulators);
    for (int i = numEmitAccumulators; i < count; ++i)
    {
        // An array out of use missed earlier resizes and may hold old values. Since resize fills
        // only new entries, it is emptied first so that each entry starts at 0.
        emitAccumulator[i].clear();
        emitAccumulator[i].resize(GetCount(), 0.0f);
    }
    // A lower count only takes the upper arrays out of use; their contents stay until they are
    // needed again.
    numEmitAccumulators = count;
}
