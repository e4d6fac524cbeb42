/*
 * Keeps a count of ended runs in the player preferences: Start reports it and the quit message
 * raises it, both through the key from CountKey.
 */
#include "Classes/Sample/QuitCounter.h"

#include "Classes/Sample/SampleAssembly.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Values/PlayerPrefs.h"
#include "Platform/Moxtar/Format.h"

namespace Sample
{
namespace
{
System::String* CountKey()
{
    return u"Sample.QuitCounter.runs"_s;
}
} // namespace

void QuitCounter::Start()
{
    // A missing entry reads as 0, so the first run reports 0 and the one after its quit reports 1.
    OrvexEngine::Debug::Log(Moxtar::Format(u"orvex-player: Sample.QuitCounter finds {0} runs ended before"_s,
                                           OrvexEngine::PlayerPrefs::GetInt(CountKey(), 0)));
}

void QuitCounter::OnApplicationQuit()
{
    // Only the preference's value is set here; no save is requested.
    OrvexEngine::PlayerPrefs::SetInt(CountKey(), OrvexEngine::PlayerPrefs::GetInt(CountKey(), 0) + 1);
}

static const auto s_QuitCounter = Moxtar::ClassBuilder<QuitCounter>(kSampleAssemblyName, "Sample", "QuitCounter")
                                      .Parent<OrvexEngine::MoxtarBehaviour>()
                                      .Method<&QuitCounter::Start>("Start")
                                      .Method<&QuitCounter::OnApplicationQuit>("OnApplicationQuit");
} // namespace Sample
