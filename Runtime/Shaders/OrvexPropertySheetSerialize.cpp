/*
 * Defines how a material's saved property maps are written and read. Serialize passes the three
 * maps on in a fixed order, and each goes through the map Transfer, which picks its path at
 * compile time: a sorted copy for writing, an element loop for the type-tree reader, and a plain
 * array transfer for the rest.
 */
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/OrvexPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

template<class Value>
template<class TransferFunction>
void SerializeTraits<std::map<FastPropertyName, Value, FastPropertyNameLess>>::Transfer(Map& data,
                                                                                        TransferFunction& transfer)
{
    typedef std::pair<FastPropertyName, Value> Entry;
    if constexpr (TransferFunction::IsWriting())
    {
        std::vector<Entry> sorted(data.begin(), data.end());
        // The map itself is ordered by number: with "_Main" as 5 and "_Bump" as 9 it would yield
        // "_Main" first, but the sorted copy writes "_Bump" first.
        std::sort(sorted.begin(), sorted.end(),
                  [](const Entry& a, const Entry& b) { return strcmp(a.first.GetName(), b.first.GetName()) < 0; });
        transfer.TransferSTLStyleArray(sorted);
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeMatchingReader>)
    {
        // One entry serves every stored element, so a sub-field an element
        // does not store keeps what the element before it left.
        data.clear();
        int32_t count = 0;
        // The map is already cleared here, so data without the array leaves it empty.
        if (!transfer.BeginArray("Array", "Array", count))
            return;
        Entry entry{FastPropertyName{}, Value{}};
        for (int32_t i = 0; i < count; ++i)
        {
            TypeConverterFunction converter;
            // A missing element ends the loop but keeps the entries read so far, and EndArray
            // still runs.
            if (transfer.BeginField("data", "pair", &converter, true) == TypeTreeMatchingReader::kFieldAbsent)
                break;
            SerializeTraits<Entry>::Transfer(entry, transfer);
            transfer.EndField();
            data.insert(entry);
        }
        transfer.EndArray();
    }
    else
        transfer.TransferSTLStyleArray(data);
}

template<class TransferFunction>
void OrvexPropertySheet::Serialize(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_TexEnvs, "m_TexEnvs");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Colors, "m_Colors");
}

INSTANTIATE_OBJECT_SERIALIZE(OrvexPropertySheet)
