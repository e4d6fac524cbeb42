/*
 * Turns the records filled by the host into the social platform's own objects. A conversion reads
 * the fields of one record, changes integer flags to bools, seconds to dates and split halves to
 * one 64-bit score, then passes the results to the matching constructor through Moxtar::New.
 * Strings and textures go over as references. The class builders at the end tie the field names to
 * the members.
 */
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterRecords.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Moxtar/Exception.h"

namespace OrvexEngine::SocialPlatforms::GameCenter
{
namespace
{
// 1970-01-01 00:00:00 plus the seconds.
System::DateTime DateOfSeconds(int32_t seconds)
{
    // The seconds are widened before the multiplication: at 10,000,000 ticks a second, 215 seconds
    // already exceed a signed 32-bit product. Negative seconds give a date before 1970.
    return System::DateTime{
        uint64_t(System::DateTime::kUnixEpochTicks + int64_t(seconds) * System::DateTime::kTicksPerSecond)};
}
} // namespace

PlayerProfile* GcUserProfileData::ToPlayerProfile()
{
    // The test is stricter than the != 0 used for the flags of the other records: a value of 2
    // gives false here.
    return Moxtar::New<PlayerProfile>(userName, userID, isFriend == 1, ProfileState::Loaded, image);
}

void GcUserProfileData::AddToArray(Moxtar::Array<PlayerProfile*>*& array, int32_t index)
{
    // A negative index is rejected before the array is looked at. With three places, 0 to 2 are
    // stored and 3 is logged. The conversion comes after this check, so a rejected record creates
    // no profile.
    if (index < 0 || index >= Moxtar::NotNull(array)->get_Length())
    {
        Debug::Log(u"A player's profile arrived for a place the list of players does not have."_s);
        return;
    }
    (*array)[index] = ToPlayerProfile();
}

AchievementInfo* GcAchievementDescriptionData::ToAchievementInfo()
{
    // The achieved text goes before the unachieved one. Both are strings, so swapping them would
    // still compile.
    return Moxtar::New<AchievementInfo>(identifier, title, image, achievedDescription, unachievedDescription,
                                        hidden != 0, points);
}

Achievement* GcAchievementData::ToAchievement()
{
    return Moxtar::New<Achievement>(identifier, percentCompleted, completed != 0, hidden != 0,
                                    DateOfSeconds(lastReportedDate));
}

LeaderboardScore* GcScoreData::ToScore()
{
    // Both halves become unsigned before they are joined. High 1 and low -1 give 0x1FFFFFFFF,
    // which is 8589934591; a sign-extended low half would set all upper bits and give -1. The sign
    // of the score comes from the high half alone.
    const int64_t value = int64_t(uint64_t(uint32_t(valueHigh)) << 32 | uint64_t(uint32_t(valueLow)));
    return Moxtar::New<LeaderboardScore>(category, value, playerID, DateOfSeconds(date), formattedValue, rank);
}

namespace
{
const auto s_GcUserProfileData =
    Moxtar::ClassBuilder<GcUserProfileData>(kGameCenterImage, kGameCenterNamespace, "GcUserProfileData")
        .Field("userName", &GcUserProfileData::userName)
        .Field("userID", &GcUserProfileData::userID)
        .Field("isFriend", &GcUserProfileData::isFriend)
        .Field("image", &GcUserProfileData::image);
const auto s_GcAchievementDescriptionData =
    Moxtar::ClassBuilder<GcAchievementDescriptionData>(kGameCenterImage, kGameCenterNamespace,
                                                       "GcAchievementDescriptionData")
        .Field("identifier", &GcAchievementDescriptionData::identifier)
        .Field("title", &GcAchievementDescriptionData::title)
        .Field("image", &GcAchievementDescriptionData::image)
        .Field("achievedDescription", &GcAchievementDescriptionData::achievedDescription)
        .Field("unachievedDescription", &GcAchievementDescriptionData::unachievedDescription)
        .Field("hidden", &GcAchievementDescriptionData::hidden)
        .Field("points", &GcAchievementDescriptionData::points);
const auto s_GcAchievementData =
    Moxtar::ClassBuilder<GcAchievementData>(kGameCenterImage, kGameCenterNamespace, "GcAchievementData")
        .Field("identifier", &GcAchievementData::identifier)
        .Field("percentCompleted", &GcAchievementData::percentCompleted)
        .Field("completed", &GcAchievementData::completed)
        .Field("hidden", &GcAchievementData::hidden)
        .Field("lastReportedDate", &GcAchievementData::lastReportedDate);
// The low half is listed before the high one, as in the class; ToScore relies on each half being
// in its own field.
const auto s_GcScoreData = Moxtar::ClassBuilder<GcScoreData>(kGameCenterImage, kGameCenterNamespace, "GcScoreData")
                               .Field("category", &GcScoreData::category)
                               .Field("valueLow", &GcScoreData::valueLow)
                               .Field("valueHigh", &GcScoreData::valueHigh)
                               .Field("date", &GcScoreData::date)
                               .Field("formattedValue", &GcScoreData::formattedValue)
                               .Field("playerID", &GcScoreData::playerID)
                               .Field("rank", &GcScoreData::rank);
} // namespace
} // namespace OrvexEngine::SocialPlatforms::GameCenter
