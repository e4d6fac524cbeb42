/*
 * Passes the fields of the audio clip classes by name, in a fixed order, through whatever transfer
 * function the templates are instantiated with.
 */
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void SampleClip::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
}

template<class TransferFunction>
void AudioClip::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    // The order of these calls and the places of Align shape the layout for a transfer that goes
    // by position: moving one would make data already written land in the wrong fields.
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
