#include "Runtime/Text/Font.h"

#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/TextLog.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"

#include <algorithm>

namespace
{
constexpr int kAsciiTableSize = 256;

// Glyph-table order: index as unsigned, then size, then style.
bool RecordLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return uint32_t(a.index) < uint32_t(b.index);
    if (a.size != b.size)
        return a.size < b.size;
    return a.style < b.style;
}

bool IsAsciiRecord(int index, int size, int style)
{
    return uint32_t(index) < uint32_t(kAsciiTableSize) && size == 0 && style == 0;
}

FastPropertyName MainTexName()
{
    static FastPropertyName name = [] {
        FastPropertyName made;
        made.Init("_MainTex");
        return made;
    }();
    return name;
}
} // namespace

int GetTextFrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

Font::Font(MemoryLabel label)
    : NamedObject(label), m_AsciiTable(kAsciiTableSize), m_FontData(kMemFont), m_Candidates{PackPoint{0, 0}}
{
    m_Cursor = m_Candidates.begin();
}

Font::~Font()
{
    // The faces may read the font's data: they close first.
    m_FaceCache.Clear();
}

void Font::Reset()
{
    NamedObject::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

void Font::SetFontData(const char* bytes, size_t size)
{
    m_FaceCache.Clear();
    m_FontData.assign(bytes, bytes + size);
}

int Font::CharacterToIndex(uint32_t character) const
{
    int value = int(character);
    if (m_ConvertCase == kConvertToLowerCase || m_ConvertCase == kConvertToUpperCase)
    {
        value = int8_t(uint8_t(character));
        if (m_ConvertCase == kConvertToLowerCase && value >= 'A' && value <= 'Z')
            value += 'a' - 'A';
        else if (m_ConvertCase == kConvertToUpperCase && value >= 'a' && value <= 'z')
            value -= 'a' - 'A';
    }
    return IndexFromCode(value);
}

int Font::IndexFromCode(int code) const
{
    // A stored offset may be any value: the difference wraps as the index's
    // unsigned reading expects.
    return int(uint32_t(code) - uint32_t(m_AsciiStartOffset));
}

void Font::NormalizeRequest(int& size, int& style) const
{
    if (size == m_FontSize)
        size = 0;
    size = std::min(size, kMaxFontSize);
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ReportTextError("Font size and style overrides are only supported for dynamic fonts.");
        size = 0;
        style = 0;
    }
}

CharacterInfo* Font::FindRecord(int index, int size, int style)
{
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    const auto found = std::lower_bound(m_GlyphTable.begin(), m_GlyphTable.end(), key, &RecordLess);
    if (found == m_GlyphTable.end() || RecordLess(key, *found))
        return nullptr;
    return &*found;
}

GlyphRenderInfo Font::GetCharacterRenderInfo(uint32_t character, int size, int style)
{
    NormalizeRequest(size, style);
    const int index = CharacterToIndex(character);
    const CharacterInfo* record =
        IsAsciiRecord(index, size, style) ? &m_AsciiTable[size_t(index)] : FindRecord(index, size, style);
    GlyphRenderInfo info;
    if (record != nullptr)
    {
        info.vert = record->vert;
        info.uv = record->uv;
        info.flipped = record->flipped;
    }
    return info;
}

bool Font::TouchCharacter(uint32_t character, int size, int style)
{
    NormalizeRequest(size, style);
    const int index = CharacterToIndex(character);
    CharacterInfo* record = nullptr;
    if (IsAsciiRecord(index, size, style) && m_AsciiTable[size_t(index)].width != 0.0f)
        record = &m_AsciiTable[size_t(index)];
    else
        record = FindRecord(index, size, style);
    if (record == nullptr)
        return false;
    record->lastUsedFrame = GetTextFrameCount();
    return true;
}

bool Font::HasCharacter(uint32_t character)
{
    if (IsDynamic())
        return character >= 32;
    return TouchCharacter(character, 0, 0);
}

float Font::GetCharacterAdvance(uint32_t character, int size, int style)
{
    NormalizeRequest(size, style);
    const int index = CharacterToIndex(character);
    const CharacterInfo* record =
        IsAsciiRecord(index, size, style) ? &m_AsciiTable[size_t(index)] : FindRecord(index, size, style);
    return record != nullptr ? record->width * m_Kerning : 0.0f;
}

float Font::LineHeightToFontSize(float ratio) const
{
    return float(m_FontSize) * ratio / m_LineSpacing;
}

int Font::CountCharactersFittingWidth(std::u16string_view text, int size, int style, float width)
{
    CacheCharactersForText(text, 0, 0, 0, {});
    float sum = 0.0f;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const float advance = GetCharacterAdvance(text[i], size, style);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return int(i);
    }
    return int(text.size());
}

InstanceID Font::GetTextureInstanceID() const
{
    if (Object* texture = PPtrToObject(m_Texture.GetInstanceID()))
    {
        if (IsDerivedFrom(texture->GetClassID(), ClassID::Texture))
            return texture->GetInstanceID();
    }
    auto* material = static_cast<Material*>(PPtrToObject(m_DefaultMaterial.GetInstanceID()));
    if (material != nullptr && IsDerivedFrom(material->GetClassID(), ClassID::Material))
    {
        if (Texture* texture = material->GetTexture(MainTexName()))
            return texture->GetInstanceID();
    }
    return 0;
}

void Font::SetFontNames(const std::vector<std::string>& names)
{
    if (!IsDynamic())
    {
        ReportTextError("Font.names can only be set for dynamic fonts.");
        return;
    }
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    ResetDynamicTexture();
}

void Font::RebuildCharacterTables()
{
    m_AsciiTable.assign(kAsciiTableSize, CharacterInfo());
    m_GlyphTable.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& record = m_CharacterRects[i];
        if (record.index == -1)
            record.index = int32_t(i);
        IndexCharacterInfo(record);
    }
}

void Font::IndexCharacterInfo(const CharacterInfo& record)
{
    if (IsAsciiRecord(record.index, record.size, record.style))
    {
        m_AsciiTable[size_t(record.index)] = record;
        return;
    }
    const auto place = std::lower_bound(m_GlyphTable.begin(), m_GlyphTable.end(), record, &RecordLess);
    if (place == m_GlyphTable.end() || RecordLess(record, *place))
        m_GlyphTable.insert(place, record);
}

void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t character, bool flipped, int size, int style,
                            float advance)
{
    CharacterInfo record;
    record.index = IndexFromCode(int(character));
    record.uv = uv;
    record.vert = vert;
    record.width = advance;
    record.size = size == m_FontSize ? 0 : size;
    record.style = style;
    record.lastUsedFrame = GetTextFrameCount();
    record.flipped = flipped;
    m_CharacterRects.push_back(record);
    IndexCharacterInfo(record);
}

void Font::ConvertGridFont()
{
    Object* texture = PPtrToObject(GetTextureInstanceID());
    const int dataWidth = texture != nullptr ? static_cast<Texture*>(texture)->GetWidth() : 0;
    const float scale = texture != nullptr ? -m_PixelScale / float(dataWidth) : 1.0f;
    m_PixelScale = scale;
    for (CharacterInfo& record : m_CharacterRects)
    {
        record.vert = Rectf(0.0f, 0.0f, 1.0f / scale, -1.0f / scale);
        record.width /= scale;
    }
    m_LineSpacing /= scale;
}

void Font::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (m_PixelScale < 0.0f)
        ConvertGridFont();
    RebuildCharacterTables();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ReportTextError("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        LoadFaces();
        ResetDynamicTexture();
        if (mode == 0 || (mode & 1) != 0)
            InvokeTextureRebuiltCallback();
    }
    if ((mode & 1) == 0)
        FlushTextCaches();
}

void Font::InvokeTextureRebuiltCallback()
{
    if (GetScriptingBridge().GetOrCreateScriptObject(this) == nullptr)
        return;
    const MoxtarManager* manager = GetMoxtarManager();
    if (manager == nullptr)
        return;
    const ScriptMethodRef method = manager->GetCommonScriptingClasses().fontInvokeTextureRebuilt;
    if (method)
        RunScriptMethodWithObjectArgument(method, this);
}

Texture2D* Font::GetDynamicTexture() const
{
    Object* texture = PPtrToObject(m_Texture.GetInstanceID());
    if (texture == nullptr || !IsDerivedFrom(texture->GetClassID(), ClassID::Texture2D))
        return nullptr;
    return static_cast<Texture2D*>(texture);
}

Font* CreateDynamicFont(const std::vector<std::string>& names, int size)
{
    auto* font = static_cast<Font*>(CreateObjectOfClass(ClassID::Font, 0, kMemFont, kCreateObjectDefault));
    auto* texture = static_cast<Texture2D*>(CreateObjectOfClass(ClassID::Texture2D, 0, kMemFont, kCreateObjectDefault));
    auto* material = static_cast<Material*>(CreateObjectOfClass(ClassID::Material, 0, kMemFont, kCreateObjectDefault));
    for (Object* object : {static_cast<Object*>(font), static_cast<Object*>(texture), static_cast<Object*>(material)})
        ResetAndAwakeFromCode(*object);
    if (!names.empty())
    {
        for (Object* object :
             {static_cast<Object*>(font), static_cast<Object*>(texture), static_cast<Object*>(material)})
            object->SetName(names.front().c_str());
    }
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontNames(names);
    font->SetTexture(PPtr<Texture>(texture));
    font->SetMaterial(PPtr<Material>(material));
    font->SetFontSize(std::min(size, Font::kMaxFontSize));
    font->LoadFaces();
    font->ResetDynamicTexture();
    if (auto* shader = static_cast<Shader*>(FindBuiltinObject(ClassID::Shader, "Font.shader")))
        material->SetShader(shader);
    material->SetTexture(MainTexName(), texture);
    return font;
}

void FlushTextCaches()
{
    ClearTextMeshCache();
    // The 3D text component would be refreshed here; no class of it exists.
}

void RebuildAllFontTextures()
{
    std::vector<Object*> fonts;
    FindObjectsOfClass(ClassID::Font, fonts, false);
    for (Object* font : fonts)
        static_cast<Font*>(font)->ResetDynamicTexture();
    FlushTextCaches();
}
