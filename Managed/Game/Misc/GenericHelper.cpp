/*
 * Collects small helpers used across the game: growth and time arithmetic, number parsing, copying
 * and finding objects, and device checks. The GenericHelper functions keep no state between calls.
 * Two small components follow: LookAtCamera copies its target's rotation every frame, and
 * KeepAcrossScenes keeps its object alive when a scene changes.
 */
#include "Managed/Game/Misc/GenericHelper.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/Device.h"
#include "Platform/Moxtar/DateTime.h"
#include "Platform/Moxtar/Format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Game
{
double GenericHelper::GrowthValue(int32_t level, float base, float growth)
{
    const float exponent = static_cast<float>(level - 1);
    return static_cast<float>(base * std::pow(double(growth), double(exponent)));
}

// Returns the key and value that ForEach visits first. The callback has no way to stop the walk,
// so a flag ignores the later entries. A managed exception is logged, not passed on, and the
// caller still gets the two-element array.
Moxtar::Array<int32_t>* GenericHelper::FirstPair(IntMap* map)
{
    auto* pair = Moxtar::Array<int32_t>::New(2);
    try
    {
        bool first = true;
        Moxtar::NotNull(map)->ForEach([&](int32_t key, int32_t value) {
            if (!first)
                return;
            (*pair)[0] = key;
            (*pair)[1] = value;
            first = false;
        });
    }
    catch (const Moxtar::ManagedException& error)
    {
        OrvexEngine::Debug::LogError(error.Get()->get_Message());
    }
    return pair;
}

// A tick is 100 ns, so 10,000,000 make a second. The fraction is cut off: 25,000,000 ticks give 2.
int64_t GenericHelper::TicksToSeconds(int64_t ticks)
{
    return static_cast<int64_t>(static_cast<double>(ticks) / 10000000.0);
}

// Uses local time, so the value jumps when the device's clock or time zone changes.
int64_t GenericHelper::NowInSeconds()
{
    return TicksToSeconds(System::DateTime::get_Now().get_Ticks());
}

OrvexEngine::GameObject* GenericHelper::FindChild(OrvexEngine::GameObject* root, System::String* name,
                                                  bool includeInactive)
{
    OrvexEngine::Transform* found = FindInChildren<OrvexEngine::Transform>(root, name, includeInactive);
    return found != nullptr ? found->get_gameObject() : nullptr;
}

OrvexEngine::GameObject* GenericHelper::InstantiateUnder(OrvexEngine::Transform* parent,
                                                         OrvexEngine::GameObject* prefab, bool firstSibling)
{
    OrvexEngine::GameObject* copy = OrvexEngine::Object::Instantiate<OrvexEngine::GameObject>(prefab);
    OrvexEngine::Transform* transform = copy->get_transform();
    // Read before SetParent, which would otherwise recompute the local values to hold the copy in
    // place. The position is then written back as a local one, so it counts as an offset from the
    // new parent. The angles are written back in world space, so the parent's rotation does not
    // turn the copy.
    const OrvexEngine::Vector3 position = transform->get_position();
    const OrvexEngine::Vector3 angles = transform->get_eulerAngles();
    const OrvexEngine::Vector3 scale = transform->get_localScale();
    transform->SetParent(parent);
    transform->set_localPosition(position);
    transform->set_eulerAngles(angles);
    transform->set_localScale(scale);
    if (firstSibling)
        transform->SetAsFirstSibling();
    return copy;
}

void GenericHelper::SetParticlesPlaying(Moxtar::Array<OrvexEngine::ParticleSystem*>* systems, bool play)
{
    if (systems == nullptr)
        return;
    for (int32_t i = 0; i < systems->get_Length(); ++i)
    {
        OrvexEngine::ParticleSystem* system = (*systems)[i];
        // Empty slots are skipped, so one missing system does not stop the others from being
        // switched.
        if (OrvexEngine::Object::op_Equality(system, nullptr))
            continue;
        if (play)
            system->Play(true);
        else
            system->Stop(true);
    }
}

OrvexEngine::LayerMask GenericHelper::LayerMaskFromName(System::String* layerName)
{
    OrvexEngine::LayerMask mask{};
    // The shift count is taken modulo 32, as script arithmetic takes it: an
    // unknown layer (-1) gives the top bit instead of an undefined shift.
    mask.set_value(int32_t(1u << (OrvexEngine::LayerMask::NameToLayer(layerName) & 31)));
    return mask;
}

// For 3725 s, the remainder after whole hours is 125 s, giving 2 minutes, the remainder after
// whole minutes is 5 s, and the hours are 1. Without hours the same input shows just 2 and 5, so
// the full hour is not visible. Zero and negative input give zeros in the hours form, whatever
// withHours says.
System::String* GenericHelper::FormatDuration(int64_t seconds, bool withHours)
{
    if (seconds <= 0)
        return Moxtar::Format(Moxtar::NewString(kHoursFormat), int64_t(0), 0, 0);
    // Float holds whole seconds exactly up to 16,777,216, about 194 days; beyond that the parts
    // can be off.
    const float value = static_cast<float>(seconds);
    const int32_t minutes = static_cast<int32_t>(std::fmod(value, 3600.0f) / 60.0f);
    const int32_t secs = static_cast<int32_t>(std::fmod(value, 60.0f));
    if (!withHours)
        return Moxtar::Format(Moxtar::NewString(kMinutesFormat), minutes, secs);
    return Moxtar::Format(Moxtar::NewString(kHoursFormat), static_cast<int64_t>(value / 3600.0f), minutes, secs);
}

int64_t GenericHelper::SecondsToTicks(int64_t seconds)
{
    // Multiplied as unsigned because signed overflow is undefined in C++; an oversized input wraps
    // around instead.
    return static_cast<int64_t>(static_cast<uint64_t>(seconds) * 10000000ULL);
}

// Parses what follows the first separator, or the whole text when there is none: "a:12" with ':'
// gives 12. A second separator stays in the digits and so causes a format error.
int32_t GenericHelper::ParseIntAfter(System::String* text, char16_t separator)
{
    const int32_t at = Moxtar::NotNull(text)->IndexOf(separator);
    System::String* digits = at >= 0 ? text->Substring(at + 1) : text;
    System::String* overflowText = u"Value was either too large or too small for an Int32."_s;
    // Integer parsing as the platform does it: blanks around an optional
    // sign and decimal digits; anything else is a format error.
    std::u16string_view view(digits->GetChars(), size_t(digits->get_Length()));
    const auto isBlank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (!view.empty() && isBlank(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && isBlank(view.back()))
        view.remove_suffix(1);
    const bool negative = !view.empty() && view.front() == u'-';
    if (!view.empty() && (view.front() == u'-' || view.front() == u'+'))
        view.remove_prefix(1);
    // A lone sign or only blanks leave the view empty, which also counts as a format error.
    if (view.empty() || !std::all_of(view.begin(), view.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        Moxtar::Throw<System::FormatException>(u"Input string was not in the correct format"_s);
    int64_t value = 0;
    for (char16_t c : view)
    {
        value = value * 10 + (c - u'0');
        // Checked after each digit, so the 64-bit value can never overflow, however long the text
        // is. The bound allows 2147483648, one above the largest int32, because with a minus sign
        // that is the valid minimum.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            Moxtar::Throw<System::OverflowException>(overflowText);
    }
    value = negative ? -value : value;
    // Catches the one value let through above when it has no minus sign.
    if (value > std::numeric_limits<int32_t>::max())
        Moxtar::Throw<System::OverflowException>(overflowText);
    return static_cast<int32_t>(value);
}

// Gives 2 for a generation listed in kTabletGenerations and 1 for everything else, so a new tablet
// counts as 1 until it is added there.
int32_t GenericHelper::DeviceClass()
{
    const int32_t generation = OrvexEngine::iOS::Device::get_generation();
    return std::find(std::begin(kTabletGenerations), std::end(kTabletGenerations), generation) !=
                   std::end(kTabletGenerations)
               ? 2
               : 1;
}

LookAtCamera* LookAtCamera::Attach(OrvexEngine::GameObject* gameObject, OrvexEngine::Transform* target)
{
    LookAtCamera* look = Moxtar::NotNull(gameObject)->AddComponent<LookAtCamera>();
    look->target = target;
    // Called directly so that the rotation is right at once and cachedTransform is set before the
    // first LateUpdate. The target has to be assigned first, since Start reads it. A further call
    // to Start only repeats the same assignments.
    look->Start();
    return look;
}

void LookAtCamera::Start()
{
    cachedTransform = get_transform();
    cachedTransform->set_eulerAngles(Moxtar::NotNull(target)->get_eulerAngles());
}

// Runs after the frame's Update calls, so it picks up rotation the target received in them. When
// the target is gone, the object keeps its last rotation.
void LookAtCamera::LateUpdate()
{
    if (OrvexEngine::Object::op_Inequality(target, nullptr))
        cachedTransform->set_eulerAngles(target->get_eulerAngles());
}

void KeepAcrossScenes::Awake()
{
    OrvexEngine::Object::DontDestroyOnLoad(get_transform()->get_gameObject());
}

namespace
{
const auto s_GenericHelper = Moxtar::ClassBuilder<GenericHelper>(kGameAssemblyName, "", "GenericHelper")
                                 .Method<&GenericHelper::GrowthValue>("GrowthValue")
                                 .Method<&GenericHelper::FirstPair>("FirstPair")
                                 .Method<&GenericHelper::TicksToSeconds>("TicksToSeconds")
                                 .Method<&GenericHelper::FindChild>("FindChild")
                                 .Method<&GenericHelper::InstantiateUnder>("InstantiateUnder")
                                 .Method<&GenericHelper::FormatDuration>("FormatDuration")
                                 .Method<&GenericHelper::SecondsToTicks>("SecondsToTicks")
                                 .Method<&GenericHelper::DeviceClass>("DeviceClass");
const auto s_LookAtCamera = Moxtar::ClassBuilder<LookAtCamera>(kGameAssemblyName, "", "LookAtCamera")
                                .Parent<OrvexEngine::MoxtarBehaviour>()
                                .Field("cachedTransform", &LookAtCamera::cachedTransform, Moxtar::kFieldPrivate)
                                .Field("target", &LookAtCamera::target)
                                .Method<&LookAtCamera::Start>("Start")
                                .Method<&LookAtCamera::LateUpdate>("LateUpdate");
const auto s_KeepAcrossScenes = Moxtar::ClassBuilder<KeepAcrossScenes>(kGameAssemblyName, "", "KeepAcrossScenes")
                                    .Parent<OrvexEngine::MoxtarBehaviour>()
                                    .Field("keep", &KeepAcrossScenes::keep)
                                    .Constructor<&KeepAcrossScenes::_ctor>()
                                    .Method<&KeepAcrossScenes::Awake>("Awake");
} // namespace
} // namespace Game
