// One frame of the works and company screens as they drive their lists: the
// ticks of 30 running job rows and 30 owned company rows, each drawing its
// progress bar and its time text (a company's with its income), against
// formatting the same 60 texts with snprintf.

#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/UIBenchmarkSupport.h"
#include "Managed/Game/Controls/ControlCompany.h"
#include "Managed/Game/Controls/ControlJob.h"
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>

namespace
{
using namespace Game;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

// Times the ticks of job and company rows against plain snprintf formatting. On first use Screens
// starts the script engine, fills the game's tables and player data through MakeModel, and builds
// a game object with text and image children for each row. It then binds each control to the table
// record and player entry at its index. RowsFrame ticks those controls, SnprintfTexts needs none
// of that setup, and main prints the ratio.
constexpr int kRows = 30;
// Runs and periods that outlast the benchmark: no row finishes or pays.
constexpr int32_t kLongSeconds = 1000000;

// Goes from the native object to its script side: the native transform gets, or is given, a script
// object, which is then cast to RectTransform. The callers create their objects with a
// RectTransform, so the cast fits.
RectTransform* ScriptRect(::GameObject* object)
{
    return Moxtar::As<RectTransform>(
        reinterpret_cast<System::Object*>(GetOrCreateScriptObject(object->GetTransform())));
}

// A row object with a child of each name, carrying a T.
template<class T>
void AddChildren(RectTransform* row, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names)
    {
        ::GameObject* child =
            CreateGameObject(Moxtar::ToUTF8(Moxtar::NewString(name)).c_str(), "RectTransform", nullptr);
        // The parent is linked through the native transform behind the script one, while the
        // component is added from the script side, as T is a script type.
        child->GetTransform()->SetParent(static_cast<::Transform*>(row->GetCachedPtr()), 0);
        ScriptRect(child)->get_gameObject()->AddComponent<T>();
    }
}

OrvexEngine::GameObject* NewRow(const char* name)
{
    return ScriptRect(CreateGameObject(name, "RectTransform", nullptr))->get_gameObject();
}

struct RowScreens
{
    Moxtar::Array<ControlJob*>* jobs;
    Moxtar::Array<ControlCompany*>* companies;
};

// The model holds 30 running jobs and 30 owned companies, no perks and no
// company upgrades.
void MakeModel()
{
    auto* tables = Moxtar::New<GameTables>();
    tables->jobs = List<JobRow*>::New();
    tables->companies = List<CompanyRow*>::New();
    tables->companyUpgrades = List<CompanyUpgradeRow*>::New();
    auto* player = Moxtar::New<PlayerData>();
    player->perks = List<PerkEntry*>::New();
    player->jobs = List<JobEntry*>::New();
    player->companies = List<CompanyEntry*>::New();
    // Read once, so that the start and collect times below count back from the same moment.
    const int64_t now = GenericHelper::NowInSeconds();
    for (int32_t id = 1; id <= kRows; ++id)
    {
        auto* job = Moxtar::New<JobRow>();
        // Ids run from 1 and are added in order, so list index i holds id i + 1 in the job and
        // company lists of both the tables and the player. Screens relies on this when it pairs
        // records with entries by index.
        job->id = id;
        job->durationBase = kLongSeconds;
        job->durationGrowth = 1.1f;
        tables->jobs->Add(job);
        auto* run = Moxtar::New<JobEntry>();
        run->id = id;
        run->level = 1 + id % 5;
        run->state = 2;
        run->ready = true;
        // The oldest run, id 30, began 1800 seconds ago, far less than kLongSeconds, and no two
        // runs share a start time.
        run->startTime = now - id * 60;
        player->jobs->Add(run);
        auto* company = Moxtar::New<CompanyRow>();
        company->id = id;
        company->incomeBase = 10 * id;
        company->incomeGrowth = 1.08f;
        company->cycleBase = kLongSeconds;
        company->cycleGrowth = 1.05f;
        tables->companies->Add(company);
        auto* owned = Moxtar::New<CompanyEntry>();
        owned->id = id;
        owned->level = 1 + id % 7;
        owned->unlocked = true;
        owned->lastCollectTime = now - id * 30;
        player->companies->Add(owned);
    }
    RuntimeData::set_Tables(tables);
    RuntimeData::set_PlayerData(player);
}

RowScreens& Screens()
{
    // The lambda runs once, at the first call. The engine comes first because the model is made of
    // script objects, and the model before the rows because they are bound to what RuntimeData
    // returns.
    static RowScreens screens = [] {
        UIBenchmarks::StartUIScriptEngine(kGameAssemblyName);
        MakeModel();
        RowScreens made{Moxtar::Array<ControlJob*>::New(kRows), Moxtar::Array<ControlCompany*>::New(kRows)};
        for (int i = 0; i < kRows; ++i)
        {
            OrvexEngine::GameObject* jobRow = NewRow("JobRow");
            // The children take the names the control itself declares and are in place before
            // Create receives the row.
            AddChildren<Text>(jobRow->GetComponent<RectTransform>(), {ControlJob::kTimeText});
            AddChildren<Image>(jobRow->GetComponent<RectTransform>(), {ControlJob::kProgressImage});
            ControlJob* job = ControlJob::Create(jobRow, nullptr, nullptr);
            job->record = (*RuntimeData::get_Tables()->jobs)[i];
            job->entry = (*RuntimeData::get_PlayerData()->jobs)[i];
            (*made.jobs)[i] = job;

            OrvexEngine::GameObject* companyRow = NewRow("CompanyRow");
            AddChildren<Text>(companyRow->GetComponent<RectTransform>(), {ControlCompany::kTimerText});
            AddChildren<Image>(companyRow->GetComponent<RectTransform>(), {ControlCompany::kProgressImage});
            ControlCompany* company = ControlCompany::Attach(companyRow, nullptr, nullptr, nullptr);
            company->record = (*RuntimeData::get_Tables()->companies)[i];
            company->entry = (*RuntimeData::get_PlayerData()->companies)[i];
            (*made.companies)[i] = company;
        }
        return made;
    }();
    return screens;
}

void RowsFrame(benchmark::State& state)
{
    // Fetched before the loop, so the setup is not timed.
    RowScreens& screens = Screens();
    for (auto _ : state)
    {
        for (ControlJob* job : *screens.jobs)
            job->Tick();
        for (ControlCompany* company : *screens.companies)
            company->Tick();
    }
    // Thirty jobs and thirty companies make 60 items per iteration, the same count as in
    // SnprintfTexts, so times per item compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kRows);
}
BENCHMARK(RowsFrame);

// The texts alone: a job's time left, a company's time to its payment and
// its income, each through snprintf into a buffer.
void SnprintfTexts(benchmark::State& state)
{
    char text[64];
    // The starting value prints as 03:25:45: 12345 / 3600 = 3, then 1545 / 60 = 25, with 45 left
    // over.
    int64_t seconds = 12345;
    for (auto _ : state)
    {
        for (int i = 0; i < kRows; ++i)
        {
            benchmark::DoNotOptimize(std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld",
                                                   (long long)(seconds / 3600), (long long)(seconds % 3600 / 60),
                                                   (long long)(seconds % 60)));
            benchmark::DoNotOptimize(std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld  +%lld",
                                                   (long long)(seconds / 3600), (long long)(seconds % 3600 / 60),
                                                   (long long)(seconds % 60), (long long)(10 * i)));
            benchmark::ClobberMemory();
        }
        // Moves the time on so that successive iterations do not format identical texts.
        ++seconds;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kRows);
}
BENCHMARK(SnprintfTexts);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to snprintf of the rows' texts",
                                   {{"RowsFrame", "SnprintfTexts"}});
}
