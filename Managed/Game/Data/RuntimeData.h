#pragma once

// The component that owns the game's model: the game and messenger tables,
// read once at start-up, the player data and the messenger state, and the
// rules that change the player data. Everything but the start-up is
// class-level and runs on the main thread.

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Messenger/ChatState.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Resources.h"

namespace Game
{
class RuntimeData : public OrvexEngine::MoxtarBehaviour
{
public:
    // Saves of the player data and of the messenger state.
    static constexpr const char16_t* kPlayerSaveName = u"player";
    static constexpr const char16_t* kMessengerSaveName = u"messenger";
    // Company levels cap here, not at the tables' level cap.
    static constexpr int32_t kMaxCompanyLevel = 200;
    // What the development switch for a rich player gives.
    static constexpr int64_t kRichAmount = 99999999;

    // Run by the engine once, when the component starts.
    void Startup();

    static RuntimeData* get_Instance() { return s_Instance; }
    static GameTables* get_Tables() { return s_Tables; }
    static void set_Tables(GameTables* value) { s_Tables = value; }
    static MessengerTables* get_ExtraTables() { return s_ExtraTables; }
    static void set_ExtraTables(MessengerTables* value) { s_ExtraTables = value; }
    static Game::PlayerData* get_PlayerData() { return s_PlayerData; }
    static void set_PlayerData(Game::PlayerData* value) { s_PlayerData = value; }
    static ChatState* get_MessengerState() { return s_MessengerState; }
    static void set_MessengerState(ChatState* value) { s_MessengerState = value; }
    static VoidCallback* get_PricesChanged() { return s_PricesChanged; }
    static void set_PricesChanged(VoidCallback* value) { s_PricesChanged = value; }

    static void InitTables(RuntimeData* component);
    static void LoadPlayerData();
    static void SavePlayerData();
    static void SaveMessengerState();
    // Gives loaded player data an entry, with the defaults of InitTables, for
    // every table row it lacks, and the records and lists it lacks.
    static void AddMissingEntries(Game::PlayerData* data);

    // Dorm, jobs, training and readiness.
    static double GetDormValue(int32_t id);
    static double GetFirstDormValue();
    static double GetDormTotal();
    static void StartDormUpgrade(int32_t id);
    static void FinishDormUpgrade(int32_t id);
    static int32_t GetMaxJobs();
    static bool StartJob(int32_t id);
    static void FinishJob(int32_t id);
    static bool Train(int32_t id);
    static void RefreshUnlocks();

    // Currencies, street, level, perks and rewards.
    static void AddMoney(int64_t amount);
    static void AddStamina(int64_t amount);
    static void StaminaPenalty();
    static void UseHandbill();
    static void RefillHandbills();
    static void StreetReward(CharacterRow* character);
    static void MeetCharacter(int32_t id);
    static bool HasPerk(int32_t id);
    static int32_t GetMoneyReward();
    static int32_t GetStaminaReward();
    static LocationRow* GetCurrentLocationRow();

    // Companies and stocks.
    static int64_t GetCompanyIncome(CompanyRow* row, int32_t level);
    static bool IsUpgradeActive(int32_t id);
    static int64_t GetUpgradeCost(CompanyRow* row, CompanyEntry* entry);
    static bool StartCompanyUpgrade(int32_t id);
    static void FinishCompanyUpgrade(int32_t id);
    static int32_t GetShares(int32_t id);
    static float GetPrice(int32_t id, bool previous);
    static float GetProfit(int32_t id);
    static float GetCostRatio(int32_t id);
    static void BuyStock(StockRow* row, int32_t count);
    static void SellStock(StockRow* row, int32_t count);
    static void StockTick();
    static StockHolding* DrawStockTip();
    static System::String* FormatLong(int64_t value);

    OrvexEngine::TextAsset* tablesText;
    OrvexEngine::TextAsset* extraTablesText;
    // Development switches, effective only inside the editor.
    bool devUnlockAll;
    bool devRich;
    bool devMute;
    // The fixed part of the save files' digest key, set in the game's first scene.
    System::String* saveDigestKey;

private:
    static inline RuntimeData* s_Instance = nullptr;
    static inline VoidCallback* s_PricesChanged = nullptr;
    static inline GameTables* s_Tables = nullptr;
    static inline MessengerTables* s_ExtraTables = nullptr;
    static inline Game::PlayerData* s_PlayerData = nullptr;
    static inline ChatState* s_MessengerState = nullptr;
};
} // namespace Game
