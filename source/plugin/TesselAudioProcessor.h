#pragma once

#include "engine/OrganEngine.h"
#include "plugin/parameters/EngineAdapter.h"
#include "plugin/midi/KeyboardHandOver.h"
#include "plugin/midi/MidiControllerMap.h"
#include "plugin/midi/MidiLearn.h"
#include "plugin/presets/Presets.h"
#include "plugin/parameters/ParameterSet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// The plug-in's one audio processor. Thin: it owns the parameters and the engine and
// hands the engine the host's calls through EngineAdapter; the sound is made in source/engine.
class TesselAudioProcessor : public juce::AudioProcessor
{
public:
    // `userDataBase` replaces the system's application-data folder (tests use a temporary one).
    explicit TesselAudioProcessor (juce::File userDataBase = {});
    ~TesselAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // Silent output, but the notes go on being played and ended, so none hangs afterwards.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    // Any thread: how long the reverb rings once the notes stop, for the current settings
    // (0 with the reverb off). A timer on the message thread tells the host when it changes.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Named so that hosts and the LV2 preset list show no empty slot; nothing stored uses it.
    const juce::String getProgramName (int) override { return "Cantoria"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Any thread: the editor's panic button; every voice fades within 0.01 s at the next block.
    void allNotesOff();

    // Any thread: the editor's split-learn toggle; the next note-on becomes the split point.
    void requestSplitLearn (bool shouldLearn);
    bool isSplitLearnPending() const;

    // Message thread (the editor's chord buttons): plays the chord on `root` (pitch class 0 to
    // 11; major, minor or seventh) while pressed, as the lower keys would; a press replaces
    // the previous one. Lock-free; false when the request is invalid or too many are waiting.
    bool pressPanelChord (int root, cantoria::ChordKind kind);
    bool releasePanelChord();

    // Whether the editor's letter keys play the organ (else they go to the host), remembered
    // per instance in the state. The standalone app's window is the instrument itself: there
    // they always play, and there is nothing to switch. Message thread.
    bool canSwitchComputerKeyboard() const noexcept { return wrapperType != wrapperType_Standalone; }
    bool doesComputerKeyboardPlay() const noexcept;
    void setComputerKeyboardPlays (bool);

    // Any thread: the chord that sounds, from MIDI, the on-screen keyboard or the panel.
    cantoria::SoundingChord getSoundingChord() const;

    // Any thread: what failed when the sample banks were last taken up (a damaged or missing
    // bank), in words for the editor; empty when both loaded or before the first prepare.
    juce::String getBankProblem() const;

    cantoria::ParameterSet& getParameterSet() noexcept { return params; }
    cantoria::OrganEngine& getEngine() noexcept { return *engine; }
    cantoria::MidiControllerMap& getControllerMap() noexcept { return controllerMap; }
    cantoria::MidiLearn& getMidiLearn() noexcept { return midiLearn; }
    cantoria::PresetSession& getPresets() noexcept { return presets; }

    // Shared with the on-screen keyboard; carries the framework's own lock.
    juce::MidiKeyboardState keyboardState;
    cantoria::KeyboardHandOver keyboardHandOver { keyboardState };

private:
    // Runs reset, takes up the shared banks (expanding them if no instance has yet), and
    // resets again once they are in place.
    void resetAndExpandBanks();
    void resetEngine();
    void processOrKeep (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool audible);
    void renderBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool audible) noexcept CANTORIA_NONBLOCKING;

    cantoria::ParameterSet params;
    std::atomic<bool> computerKeyboardPlays { true }; // read by the state writer on any thread
    std::unique_ptr<cantoria::OrganEngine> engine;
    cantoria::MidiControllerMap controllerMap;
    cantoria::MidiLearn midiLearn { controllerMap, cantoria::kParameterCount };
    cantoria::PresetSession presets { controllerMap.getDataFolder() }; // beside the map, or none without a home
    cantoria::ShellParameterWriter parameterWriter { params, controllerMap, &midiLearn };
    cantoria::EngineAdapter adapter;

    // How each bank loaded, as of the last resetAndExpandBanks (left in the high half, right
    // in the low; kBanksNotYetLoaded before the first).
    static constexpr unsigned kBanksNotYetLoaded = 0xffff;
    std::atomic<unsigned> bankLoads { kBanksNotYetLoaded };

    // Held while the banks are rewritten or the engine reset (prepareToPlay, reset, state
    // restore). The audio thread only tries it: while it is taken the block is silent and its
    // MIDI is kept for the next one, never waiting.
    juce::SpinLock engineLock;

    // Message thread: the framework's notice to the host takes a lock and may allocate, so it
    // never comes from the audio thread; this watches the tail a few times a second instead.
    struct TailWatcher : private juce::Timer
    {
        explicit TailWatcher (TesselAudioProcessor& p) : processor (p) {}
        void start(); // once the processor is whole
        void timerCallback() override;

        TesselAudioProcessor& processor;
        double reported = 0.0;
    };
    TailWatcher tailWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TesselAudioProcessor)
};
