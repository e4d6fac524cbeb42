/*
 * Registers FontData with the script runtime and builds its default settings. Two file-level
 * constants do the registration during static initialisation: the first describes the class and
 * its fields, the second attaches older stored names to some of those fields, so it has to come
 * after the first. The factory is independent of both; Text calls it from its constructor to get a
 * record of its own.
 */
#include "Managed/OrvexEngine.UI/Text/FontData.h"

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Font.h"
#include "Platform/Moxtar/Metadata.h"

namespace OrvexEngine::UI
{
namespace
{
// Each field is private to scripts yet marked for serialization. The name strings matter beyond
// display, because the former-name registration below finds fields by comparing them.
const auto s_FontData = Moxtar::ClassBuilder<FontData>(kUIAssemblyName, kUINamespace, "FontData")
                            .Flags(Moxtar::kClassSerializable)
                            .Field("m_Font", &FontData::m_Font, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_FontSize", &FontData::m_FontSize, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_FontStyle", &FontData::m_FontStyle, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_BestFit", &FontData::m_BestFit, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_MinSize", &FontData::m_MinSize, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_MaxSize", &FontData::m_MaxSize, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_Alignment", &FontData::m_Alignment, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_RichText", &FontData::m_RichText, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_HorizontalOverflow", &FontData::m_HorizontalOverflow, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_VerticalOverflow", &FontData::m_VerticalOverflow, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Field("m_LineSpacing", &FontData::m_LineSpacing, Moxtar::kFieldPrivate)
                            .FieldAttribute<SerializeField>()
                            .Method<&FontData::get_defaultFontData>("get_defaultFontData");
// AddFormerName returns true whether or not a field matched, so the && chain runs to its end; a
// misspelt field name would add nothing and raise no error. Definition order within this file
// ensures that s_FontData is built first.
const bool s_FontDataFormerNames = AddFormerName<"font">(s_FontData.Get(), "m_Font") &&
                                   AddFormerName<"fontSize">(s_FontData.Get(), "m_FontSize") &&
                                   AddFormerName<"fontStyle">(s_FontData.Get(), "m_FontStyle") &&
                                   AddFormerName<"alignment">(s_FontData.Get(), "m_Alignment") &&
                                   AddFormerName<"richText">(s_FontData.Get(), "m_RichText");
} // namespace

FontData* FontData::get_defaultFontData()
{
    // Allocates a new record per call, so a text that changes its settings does not alter
    // another's defaults. m_Font is the one field not assigned here.
    auto* fontData = Moxtar::New<FontData>();
    fontData->m_FontSize = 14;
    fontData->m_LineSpacing = 1.0f;
    fontData->m_FontStyle = FontStyle::Normal;
    fontData->m_BestFit = false;
    // The best-fit bounds surround the default size of 14 and are filled in even though best fit
    // starts switched off.
    fontData->m_MinSize = 10;
    fontData->m_MaxSize = 40;
    fontData->m_Alignment = TextAnchor::UpperLeft;
    fontData->m_HorizontalOverflow = HorizontalTextOverflow::Wrap;
    fontData->m_VerticalOverflow = VerticalTextOverflow::Truncate;
    fontData->m_RichText = true;
    return fontData;
}
} // namespace OrvexEngine::UI
