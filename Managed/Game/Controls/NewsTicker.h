#pragma once

// The hub screen's line of news: one text after another enters at the start
// point, moves left at a constant speed and goes once it has left the view.
// The texts are the tables' news rows, drawn at random without repetition
// until every row has been shown, then again from the whole list.

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"

namespace Game
{
class NewsTicker : public OrvexEngine::MoxtarBehaviour
{
public:
    // Put before and after every news text (content).
    static constexpr const char16_t* kNewsPrefix = u"[News] ";
    static constexpr const char16_t* kNewsSuffix = u"";
    // Units per second to the left.
    static constexpr float kSpeed = 50.0f;
    // What spawnState holds between texts.
    static constexpr float kWaiting = 1.5f;
    static constexpr float kSpawnNow = -1.0f;
    // The room a text's characters take beyond its width before it goes.
    static constexpr float kTrailPerCharacter = 10.0f;

    // One moving text.
    class Item : public System::Object
    {
    public:
        NewsRow* record;
        OrvexEngine::UI::Text* text;
        OrvexEngine::Transform* transform;
    };

    void _ctor();
    // The texts move under the anchor's transform; the template's object is
    // cloned for each text and its local position is the start point.
    static NewsTicker* Create(OrvexEngine::Component* anchor, OrvexEngine::Component* textTemplate);
    void Update();
    // The next row of the cycle; null when the tables hold no news.
    NewsRow* NextNews();

    OrvexEngine::Transform* parent;
    OrvexEngine::Component* textTemplate;
    // Negative: the next text is made this frame.
    float spawnState;
    List<NewsRow*>* pool;
    List<Item*>* items;

private:
    void Spawn();
    // Moves the item; false once it has left the view and gone.
    bool Move(Item* item, bool newest, float step);
};
} // namespace Game
