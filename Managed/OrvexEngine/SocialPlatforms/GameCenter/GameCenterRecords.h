#pragma once

// The records in which the host hands Game Center results to script code,
// and their conversions into the social platform's records. The host fills
// the fields in declaration order.

#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"

#include <cstdint>

namespace OrvexEngine::SocialPlatforms::GameCenter
{
inline constexpr char kGameCenterImage[] = "OrvexEngine.dll";
inline constexpr char kGameCenterNamespace[] = "OrvexEngine.SocialPlatforms.GameCenter";

class GcUserProfileData : public System::Object
{
public:
    // A friend only when isFriend is exactly 1.
    PlayerProfile* ToPlayerProfile();
    // Stores the profile at the index; an index outside the array is logged
    // and stores nothing.
    void AddToArray(Moxtar::Array<PlayerProfile*>*& array, int32_t index);

    System::String* userName;
    System::String* userID;
    int32_t isFriend;
    Texture2D* image;
};

class GcAchievementDescriptionData : public System::Object
{
public:
    AchievementInfo* ToAchievementInfo();

    System::String* identifier;
    System::String* title;
    Texture2D* image;
    System::String* achievedDescription;
    System::String* unachievedDescription;
    int32_t hidden;
    int32_t points;
};

class GcAchievementData : public System::Object
{
public:
    Achievement* ToAchievement();

    System::String* identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    // Seconds since 1970-01-01 00:00:00.
    int32_t lastReportedDate;
};

class GcScoreData : public System::Object
{
public:
    LeaderboardScore* ToScore();

    System::String* category;
    // The two halves of the 64-bit score; the low one counts unsigned.
    int32_t valueLow;
    int32_t valueHigh;
    // Seconds since 1970-01-01 00:00:00.
    int32_t date;
    System::String* formattedValue;
    System::String* playerID;
    int32_t rank;
};
} // namespace OrvexEngine::SocialPlatforms::GameCenter
