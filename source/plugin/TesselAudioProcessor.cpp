#include "plugin/TesselAudioProcessor.h"

#include "plugin/state/PluginState.h"

#include <BinaryData.h>
#if ! CANTORIA_HEADLESS
 #include "editor/TesselAudioProcessorEditor.h"
#endif

TesselAudioProcessor::TesselAudioProcessor (juce::File userDataBase)
    : engine (std::make_unique<cantoria::OrganEngine>()),
      controllerMap (std::move (userDataBase))
{
    controllerMap.loadMidiMap();
    cantoria::createParameters (*this, params);
    controllerMap.assignDefaultControllers (getParameters());
    engine->setParameterWriter (&parameterWriter);

    // Last: the plug-in formats run the message loop on a thread of their own, so a timer
    // started earlier could fire while the map is still being read (a slow disk) and find
    // no parameters yet.
    tailWatcher.start();
    controllerMap.watch(); // other instances' learning, from the message thread

}

TesselAudioProcessor::~TesselAudioProcessor() = default;

double TesselAudioProcessor::getTailLengthSeconds() const
{
    if (! cantoria::ParameterSet::isOn (params.reverbOn))
        return 0.0;

    // Before the host has told us its rate, assume a common one.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    return cantoria::Reverb::tailSeconds (cantoria::EffectChain::roomSizeCode (params.roomSize->get()), params.reverbMix->get(),
                                          params.reverbTail->get(), params.reverbReflection->get(), rate);
}

void TesselAudioProcessor::TailWatcher::start()
{
    startTimerHz (5);
}

void TesselAudioProcessor::TailWatcher::timerCallback()
{
    const double tail = processor.getTailLengthSeconds();

    // Hosts re-read the tail when told the processor changed; small wobbles are not worth it.
    if (std::abs (tail - reported) <= 0.001 + 0.01 * reported)
        return;

    reported = tail;
    // No flag names the tail: the notice with none set says "something changed, read again".
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {});
}

const juce::String TesselAudioProcessor::getName() const
{
    return "Cantoria";
}

void TesselAudioProcessor::prepareToPlay (double sampleRate, int)
{
    {
        const juce::SpinLock::ScopedLockType lock (engineLock);
        engine->prepare (sampleRate);
    }

    resetAndExpandBanks();
    keyboardState.reset();
    keyboardHandOver.forgetHeldKeys();
}

void TesselAudioProcessor::releaseResources()
{
    keyboardState.reset();
    keyboardHandOver.forgetHeldKeys();
}

void TesselAudioProcessor::reset()
{
    // A host may call this from its own thread while audio runs (VST3's setProcessing).
    const juce::SpinLock::ScopedLockType lock (engineLock);
    resetEngine();
}

void TesselAudioProcessor::resetEngine()
{
    keyboardState.reset();
    keyboardHandOver.forgetHeldKeys();
    engine->reset (getSampleRate());
}

namespace
{
// The banks are compiled in; a build without them simply plays silence.
cantoria::BankStreams embeddedBanks()
{
    cantoria::BankStreams streams;
    int size = 0;

    if (const char* data = BinaryData::getNamedResource ("_1_tsl_full_1_rks", size); data != nullptr && size > 0)
        streams.left = { data, (std::size_t) size };

    if (const char* data = BinaryData::getNamedResource ("_2_tsl_full_2_rks", size); data != nullptr && size > 0)
        streams.right = { data, (std::size_t) size };

    return streams;
}
} // namespace

void TesselAudioProcessor::resetAndExpandBanks()
{
    // Expanded once per process and shared by every instance; the first instance pays for it
    // here, before the lock, so that processBlock is kept out only for the resets.
    auto banks = cantoria::sharedSampleBanks (embeddedBanks());
    const auto leftLoad = banks != nullptr ? banks->leftLoad : cantoria::BankLoad::missing;
    const auto rightLoad = banks != nullptr ? banks->rightLoad : cantoria::BankLoad::missing;
    const unsigned loads = ((unsigned) leftLoad << 8) | (unsigned) rightLoad;

    // Told once per instance and change, not at every prepare.
    if (bankLoads.exchange (loads) != loads)
        if (const auto problem = cantoria::describeBankLoads (leftLoad, rightLoad); ! problem.empty())
            juce::Logger::writeToLog ("Cantoria: " + juce::String (problem));

    {
        // A host may restore a state while its audio thread renders.
        const juce::SpinLock::ScopedLockType lock (engineLock);
        resetEngine();
        banks = engine->useSampleBanks (std::move (banks));
        resetEngine();
    }

    // `banks` now holds what played before (the same banks, or none): let go of here, on this
    // thread, never under the lock.
}

juce::String TesselAudioProcessor::getBankProblem() const
{
    const unsigned loads = bankLoads.load();

    if (loads == kBanksNotYetLoaded)
        return {};

    return cantoria::describeBankLoads ((cantoria::BankLoad) (loads >> 8), (cantoria::BankLoad) (loads & 0xff));
}

void TesselAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processOrKeep (buffer, midi, true);
}

void TesselAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    engine->endChordHold(); // a chord on hold does not outlast a bypass
    processOrKeep (buffer, midi, false);
}

void TesselAudioProcessor::processOrKeep (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool audible)
{
    // While a restore or reset holds the engine this block is silent; its MIDI waits.
    const juce::SpinLock::ScopedTryLockType lock (engineLock);
    if (! lock.isLocked())
    {
        buffer.clear();
        adapter.keep (midi);
        midi.clear();
        return;
    }

    renderBlock (buffer, midi, audible);
}

void TesselAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool audible) noexcept CANTORIA_NONBLOCKING
{
    // The instrument has no audio input: whatever the host passes in is replaced.
    buffer.clear();

    const double rate = getSampleRate();

    // The engine resets itself for a new rate before this block's events; so does the keyboard.
    if (cantoria::OrganEngine::usableSampleRate (rate) != engine->getSampleRateInUse())
    {
        CANTORIA_REALTIME_EXEMPT; // the keyboard state's own lock
        keyboardState.reset();
        keyboardHandOver.forgetHeldKeys();
    }

    {
        CANTORIA_REALTIME_EXEMPT; // the keyboard state's own lock, shared with the on-screen keyboard
        keyboardHandOver.merge (midi, buffer.getNumSamples(), juce::Time::getMillisecondCounter());
    }

    adapter.render (*engine, params, rate, getTotalNumOutputChannels() == 2, audible, buffer, midi);
    midi.clear(); // the plug-in emits no MIDI; clearing keeps the buffer's storage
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
    cantoria::InstanceSettings settings;
    settings.computerKeyboardPlays = computerKeyboardPlays.load();
    cantoria::writeState (params, destData, settings);
}

void TesselAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (cantoria::restoreParameters (params, data, sizeInBytes))
    {
        computerKeyboardPlays = cantoria::readInstanceSettings (data, sizeInBytes).computerKeyboardPlays;
        resetAndExpandBanks();
    }
}

bool TesselAudioProcessor::doesComputerKeyboardPlay() const noexcept
{
    return ! canSwitchComputerKeyboard() || computerKeyboardPlays.load();
}

void TesselAudioProcessor::setComputerKeyboardPlays (bool shouldPlay)
{
    if (computerKeyboardPlays.exchange (shouldPlay) != shouldPlay)
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true)); // the project has changed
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

bool TesselAudioProcessor::pressPanelChord (int root, cantoria::ChordKind kind)
{
    return engine->pressPanelChord (root, kind);
}

bool TesselAudioProcessor::releasePanelChord()
{
    return engine->releasePanelChord();
}

cantoria::SoundingChord TesselAudioProcessor::getSoundingChord() const
{
    return engine->getSoundingChord();
}

// The plug-in formats create the processor through this function only.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TesselAudioProcessor();
}
