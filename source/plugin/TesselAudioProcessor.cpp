#include "TesselAudioProcessor.h"

#include "PluginState.h"
#if ! CANTORIA_HEADLESS
 #include "TesselAudioProcessorEditor.h"
#endif

TesselAudioProcessor::TesselAudioProcessor (juce::File userDataBase)
    : onOffText ([] (bool value, int) { return juce::String (value ? "On" : "Off"); }),
      engine (std::make_unique<cantoria::OrganEngine> (params, &keyboardState)),
      controllerMap (std::move (userDataBase))
{
    controllerMap.loadMidiMap();
    cantoria::createParameters (*this, params, onOffText);
    controllerMap.assignDefaultControllers (getParameters());
    engine->setControllerHandler (cantoria::OrganEngine::ControllerHandler::of (controllerMap));
}

TesselAudioProcessor::~TesselAudioProcessor() = default;

const juce::String TesselAudioProcessor::getName() const
{
    return "Cantoria";
}

void TesselAudioProcessor::prepareToPlay (double, int)
{
    resetAndExpandBanks();
    keyboardState.reset();
}

void TesselAudioProcessor::releaseResources()
{
    keyboardState.reset();
}

void TesselAudioProcessor::reset()
{
    engine->reset (getSampleRate()); // clears keyboardState too
}

void TesselAudioProcessor::resetAndExpandBanks()
{
    // A host may restore a state while its audio thread renders: keep processBlock out.
    const juce::SpinLock::ScopedLockType lock (engineLock);
    engine->reset (getSampleRate());
    if (engine->loadSampleBanks())
        engine->reset (getSampleRate());
}

void TesselAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // While a restore rewrites the banks this block is silent; its MIDI is dropped (the
    // restore's reset stops every voice anyway).
    const juce::SpinLock::ScopedTryLockType lock (engineLock);
    if (! lock.isLocked())
    {
        buffer.clear();
        midi.clear();
        return;
    }

    engine->processBlock (buffer, midi, getSampleRate(), getTotalNumOutputChannels());
}

juce::AudioProcessorEditor* TesselAudioProcessor::createEditor()
{
   #if CANTORIA_HEADLESS
    return nullptr; // sanitizer builds leave the editor out
   #else
    return new TesselAudioProcessorEditor (*this);
   #endif
}

void TesselAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    cantoria::writeState (params, destData);
}

void TesselAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (cantoria::restoreParameters (params, data, sizeInBytes))
        resetAndExpandBanks();
}

void TesselAudioProcessor::allNotesOff()
{
    engine->allNotesOff();
}

void TesselAudioProcessor::requestSplitLearn (bool shouldLearn)
{
    engine->requestSplitLearn (shouldLearn);
}

bool TesselAudioProcessor::isSplitLearnPending() const
{
    return engine->isSplitLearnPending();
}

// The plug-in formats create the processor through this function only.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TesselAudioProcessor();
}
