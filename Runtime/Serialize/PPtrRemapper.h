#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/TransferBase.h"

#include <vector>

// Visits only an object's references and replaces each by what the functor
// returns for it; plain data is not touched. The meta flags a functor sees are
// cumulative: a reference inside a structure visited with flags F carries F too.
class PPtrRemapper : public TransferBase<PPtrRemapper>
{
public:
    PPtrRemapper(uint32_t flags, bool resolvePointers)
        : TransferBase(flags), m_MetaFlags(kMemSerialization), m_ResolvePointers(resolvePointers)
    {
        m_MetaFlags.reserve(4);
        m_MetaFlags.push_back(0);
    }
    PPtrRemapper(const PPtrRemapper&) = delete;
    PPtrRemapper& operator=(const PPtrRemapper&) = delete;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    uint32_t GetMetaFlags() const { return m_CurrentMetaFlags; }

    void PushMetaFlag(uint32_t flag)
    {
        m_CurrentMetaFlags |= flag;
        m_MetaFlags.push_back(m_CurrentMetaFlags);
    }
    void PopMetaFlag()
    {
        m_MetaFlags.pop_back();
        m_CurrentMetaFlags = m_MetaFlags.back();
    }

    template<class T>
    void Transfer(T& data, const char*, uint32_t metaFlags = 0)
    {
        if (metaFlags == 0)
        {
            SerializeTraits<T>::Transfer(data, *this);
            return;
        }
        PushMetaFlag(metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        PopMetaFlag();
    }

    template<class T>
    void TransferBasicData(T&)
    {
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        if constexpr (SerializeTraits<typename Container::value_type>::kPlainUnit != 0 ||
                      std::is_same_v<typename Container::value_type, bool>)
            return;
        else if constexpr (kIsContiguousContainer<Container>)
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
        else
        {
            // Elements of ordered containers are remapped on copies and put back,
            // so that a changed key cannot break the container's order.
            std::vector<MutableElementOf<Container>> elements(data.begin(), data.end());
            for (auto& element : elements)
                Transfer(element, "data");
            data.clear();
            for (auto& element : elements)
                data.insert(data.end(), std::move(element));
        }
    }

    void TransferPPtrInstanceID(InstanceID& instanceID)
    {
        instanceID = m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
    }

    bool ResolvesObjectPointers(bool& onLoadingThread) const
    {
        onLoadingThread = false;
        return m_ResolvePointers;
    }

    void Align() {}
    void TypelessDataHeader(int32_t*, const char*, uint32_t = 0) {}
    void TypelessDataBytes(int32_t, const void*) {}

private:
    GenerateIDFunctor* m_Functor = nullptr;
    dynamic_array<uint32_t> m_MetaFlags;
    uint32_t m_CurrentMetaFlags = 0;
    bool m_ResolvePointers;
};
