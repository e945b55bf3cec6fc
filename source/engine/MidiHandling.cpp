#include "engine/OrganEngine.h"

// MIDI handling: every event of a block in order, notes routed to the melody pool or to the
// held chord keys, from which four chord voices start; the pedal, the wheel, program change
// and the controllers.
namespace cantoria
{
void OrganEngine::handleMidi (std::span<const MidiEvent> events, EngineSettings& settings) noexcept
{
    for (const auto& event : events)
    {
        const int status = event.status;
        const int d1 = event.data1 & 0x7f;
        const int d2 = event.data2 & 0x7f;
        const int kind = status & 0xf0;
        const int channel = status < 0xf0 ? (status & 0x0f) + 1 : 0; // system messages match no channel

        switch (kind)
        {
            case 0x90:
                if (d2 > 0)
                    noteOn (channel, d1, d2, settings);
                else
                    noteOff (channel, d1, d2, settings);
                break;

            case 0x80:
                noteOff (channel, d1, d2, settings);
                break;

            case 0xe0:
                pitchWheel = (float) (d1 | (d2 << 7)) * (1.0f / 16384.0f);
                break;

            case 0xc0:
                clearVoices (melodyVoices);
                clearVoices (chordVoices);
                break;

            case 0xb0:
                if (d1 == kAllNotesOffController || d1 == kAllSoundOffController)
                {
                    for (auto* pool : { &melodyVoices, &chordVoices })
                    {
                        for (auto& voice : *pool)
                        {
                            voice.stage = EnvelopeStage::Release;

                            if (d1 == kAllSoundOffController)
                                voice.fastRelease = true;
                        }
                    }
                }

                // Both also reach the controller map, like any other controller but the pedal.
                if (d1 == kSustainPedalController)
                    sustainPedal = d2 >= 64;
                else
                    handleController (d1, d2, settings);
                break;

            default:
                break; // aftertouch, system messages
        }
    }
}

void OrganEngine::noteOn (int channel, int key, int velocity, EngineSettings& settings) noexcept
{
    if (learnArmed)
    {
        learnArmed = false;

        // Cleared only if still requested: a cancel from the editor in between wins.
        if (splitLearnPending.exchange (false, std::memory_order_acq_rel))
        {
            settings.splitNote = key;

            if (parameterWriter != nullptr)
                parameterWriter->splitNoteLearned (key, settings);
        }
    }

    routeNote (channel, key, velocity, false, settings);
}

void OrganEngine::noteOff (int channel, int key, int velocity, const EngineSettings& settings) noexcept
{
    routeNote (channel, key, velocity, true, settings);
}

// Note-on and note-off take the same route: by split key, or by channel with both halves
// answering when the two channel parameters are equal.
void OrganEngine::routeNote (int channel, int key, int velocity, bool isNoteOff, const EngineSettings& settings) noexcept
{
    const int transpose = settings.transpose;
    const int melodyNote = key + 12 * settings.octaveHigh + transpose;
    const auto chordNote = (std::uint8_t) (key + 12 * settings.octaveLow + transpose);
    const int chordVelocityNow = (int) ((float) velocity * settings.chordVolume);

    const auto playMelody = [&]
    {
        if (isNoteOff)
            releaseNote (melodyVoices, melodyNote);
        else
            startNote (melodyVoices, melodyNote, velocity);
    };

    if (settings.splitActive)
    {
        if (key < settings.splitNote)
            updateChord (chordNote, chordVelocityNow, isNoteOff);
        else
            playMelody();
        return;
    }

    if (channel == settings.highChannel)
        playMelody();

    if (channel == settings.lowChannel)
        updateChord (chordNote, chordVelocityNow, isNoteOff);
}

void OrganEngine::updateChord (std::uint8_t note, int velocity, bool isNoteOff) noexcept
{
    if (! isNoteOff && heldChordKeys.isFull())
        return; // a flood of note-ons without note-offs: the extra keys are dropped

    for (const auto n : chordNotes)
        releaseNote (chordVoices, n);

    if (isNoteOff)
    {
        velocity = chordVelocity;
        heldChordKeys.removeFirstMatchingValue (note);
    }
    else
    {
        chordVelocity = (std::uint8_t) velocity;
        heldChordKeys.addSorted (note);
    }

    if (heldChordKeys.isEmpty() || heldChordKeys.getFirst() == 0)
        return;

    const auto h0 = heldChordKeys.getUnchecked (0);

    switch (heldChordKeys.size())
    {
        case 1:
            chordNotes[0] = h0;
            chordNotes[1] = (std::uint8_t) (h0 + 4);
            chordNotes[2] = (std::uint8_t) (h0 + 7);
            break;

        case 2: // the second key only turns the chord minor
            chordNotes[0] = h0;
            chordNotes[1] = (std::uint8_t) (h0 + 3);
            chordNotes[2] = (std::uint8_t) (h0 + 7);
            break;

        default:
            chordNotes[0] = h0;
            chordNotes[1] = heldChordKeys.getUnchecked (1);
            chordNotes[2] = heldChordKeys.getUnchecked (2);
            break;
    }

    chordNotes[3] = (std::uint8_t) (h0 + 12);

    for (const auto n : chordNotes)
        startNote (chordVoices, n, velocity);
}

void OrganEngine::handleController (int controller, int value, EngineSettings& settings) noexcept
{
    if (parameterWriter != nullptr)
        parameterWriter->controllerMoved (controller, value, settings);
}
} // namespace cantoria
