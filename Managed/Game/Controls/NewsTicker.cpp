/*
 * Keeps a queue of moving news texts, advanced once per Update. Spawn draws a row through
 * NextNews, clones the template and appends an item, so the last item is always the newest. Move
 * shifts one item and, when the newest has cleared the start point, sets spawnState so that the
 * next Update spawns again. The sign of spawnState is the whole handshake between the two: nothing
 * counts it down.
 */
#include "Managed/Game/Controls/NewsTicker.h"

#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/OrvexEngine/Values/Input.h"

#include <algorithm>

namespace Game
{
using OrvexEngine::UI::Text;

void NewsTicker::_ctor()
{
    // Negative from the start, so the first Update spawns a text. The pool starts empty and is
    // filled by the first draw.
    spawnState = kSpawnNow;
    pool = List<NewsRow*>::New();
    items = List<Item*>::New();
}

NewsTicker* NewsTicker::Create(OrvexEngine::Component* anchor, OrvexEngine::Component* textTemplate)
{
    NewsTicker* ticker = Moxtar::NotNull(anchor)->get_gameObject()->AddComponent<NewsTicker>();
    ticker->parent = anchor->get_transform();
    ticker->textTemplate = textTemplate;
    return ticker;
}

NewsRow* NewsTicker::NextNews()
{
    // Refilled only when used up, which is what prevents repeats within a cycle. The last row of
    // one cycle can still be the first of the next.
    if (pool->get_Count() == 0)
        for (NewsRow* row : *Moxtar::NotNull(Moxtar::NotNull(RuntimeData::get_Tables())->newsRows))
            pool->Add(row);
    const int32_t count = pool->get_Count();
    if (count == 0)
        return nullptr;
    // The generator reaches 1.0 once in a while: that draw takes the last row.
    const int32_t index = std::min(int32_t(OrvexEngine::Random::get_value() * float(count)), count - 1);
    // With 5 rows left, a draw of 0.5 gives 2.5 and so index 2. The row is read before RemoveAt
    // shifts the later ones down.
    NewsRow* row = (*pool)[index];
    pool->RemoveAt(index);
    return row;
}

void NewsTicker::Spawn()
{
    NewsRow* row = NextNews();
    // Leaves spawnState negative, so the draw is tried again on the next frame.
    if (row == nullptr)
        return;
    OrvexEngine::GameObject* clone =
        GenericHelper::InstantiateUnder(parent, Moxtar::NotNull(textTemplate)->get_gameObject(), false);
    Item* item = Moxtar::New<Item>();
    item->record = row;
    item->text = Moxtar::NotNull(clone->GetComponent<Text>());
    item->transform = clone->get_transform();
    item->text->set_text(
        System::String::Concat(Moxtar::NewString(kNewsPrefix), row->text, Moxtar::NewString(kNewsSuffix)));
    items->Add(item);
    spawnState = kWaiting;
}

bool NewsTicker::Move(Item* item, bool newest, float step)
{
    item->transform->Translate(-step, 0.0f, 0.0f, OrvexEngine::Space::World);
    const float width = item->text->get_preferredWidth();
    // The next text starts once this one's right end has passed the start point.
    if (newest && item->transform->get_localPosition().x + width < textTemplate->get_transform()->get_localPosition().x)
        spawnState = kSpawnNow;
    // The trail counts the row's own text without the prefix, while the width covers the whole
    // line. A width of 150 and 20 characters keep the text until its world x falls below -350.
    const int32_t characters = item->record->text != nullptr ? item->record->text->get_Length() : 0;
    if (item->transform->get_position().x >= -width - kTrailPerCharacter * float(characters))
        return true;
    OrvexEngine::Object::Destroy(item->transform->get_gameObject());
    return false;
}

void NewsTicker::Update()
{
    // Spawning before moving lets a new text take its first step in the same frame.
    if (spawnState < 0.0f)
        Spawn();
    const float step = kSpeed * OrvexEngine::Time::get_deltaTime();
    // The index stays put after a removal because the next item slides into its place. The count
    // is read afresh each time, so the test for the newest item stays right.
    for (int32_t i = 0; i < items->get_Count();)
    {
        if (Move((*items)[i], i == items->get_Count() - 1, step))
            ++i;
        else
            items->RemoveAt(i);
    }
}

namespace
{
const auto s_NewsTickerItem = Moxtar::ClassBuilder<NewsTicker::Item>(kGameAssemblyName, "", "Item")
                                  .DeclaredIn<NewsTicker>()
                                  .Field("record", &NewsTicker::Item::record)
                                  .Field("text", &NewsTicker::Item::text)
                                  .Field("transform", &NewsTicker::Item::transform);
const auto s_NewsTicker = Moxtar::ClassBuilder<NewsTicker>(kGameAssemblyName, "", "NewsTicker")
                              .Parent<OrvexEngine::MoxtarBehaviour>()
                              .Field("parent", &NewsTicker::parent, Moxtar::kFieldPrivate)
                              .Field("textTemplate", &NewsTicker::textTemplate, Moxtar::kFieldPrivate)
                              .Field("spawnState", &NewsTicker::spawnState, Moxtar::kFieldPrivate)
                              .Field("pool", &NewsTicker::pool, Moxtar::kFieldPrivate)
                              .Field("items", &NewsTicker::items, Moxtar::kFieldPrivate)
                              .Constructor<&NewsTicker::_ctor>()
                              .Method<&NewsTicker::Create>("Create")
                              .Method<&NewsTicker::Update>("Update")
                              .Method<&NewsTicker::NextNews>("NextNews");
} // namespace
} // namespace Game
