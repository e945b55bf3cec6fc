#include "engine/keys/KeyRouter.h"

#include "engine/voices/VoicePools.h"

#include <algorithm>
#include <utility>

namespace cantoria
{
namespace
{
constexpr std::uint8_t panelRelease = 0xff;

// Octave and transpose can push a note off the keyboard; such notes are not played.
constexpr bool isOnKeyboard (int note) noexcept
{
    return note >= 0 && note <= 127;
}

// A sounding (not released) voice of `note` in the pool.
bool isHeld (const VoicePool& pool, int note) noexcept
{
    for (const auto& voice : pool)
        if (voice.active && voice.stage != EnvelopeStage::Release && voice.note == note)
            return true;

    return false;
}

std::uint16_t packChord (SoundingChord c) noexcept
{
    return (std::uint16_t) (((int) c.kind << 8) | (c.root & 0xff));
}
} // namespace

KeyRouter::KeyRouter (VoicePools& voicesToPlay) : voices (voicesToPlay)
{
    std::fill (std::begin (lastController), std::end (lastController), (std::uint8_t) 0xff);
}

void KeyRouter::reset() noexcept
{
    forgetHeldKeys();
    std::fill (std::begin (lastController), std::end (lastController), (std::uint8_t) 0xff);
    std::fill (std::begin (parameterNumberSelected), std::end (parameterNumberSelected), false);
}

void KeyRouter::handleMidi (std::span<const MidiEvent> events, EngineSettings& settings) noexcept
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
                voices.setPitchWheel ((float) (d1 | (d2 << 7)) * (1.0f / 16384.0f));
                break;

            // A new program starts from silence, faded as controller 120 fades, never cut
            // mid-wave.
            case 0xc0:
                voices.releaseAll (true);
                forgetHeldKeys();
                break;

            case 0xb0:
                if (d1 == kAllNotesOffController || d1 == kAllSoundOffController)
                {
                    voices.releaseAll (d1 == kAllSoundOffController);
                    forgetHeldKeys();
                }
                else if (d1 == kResetAllControllers)
                {
                    voices.setPitchWheel (0.5f);
                    voices.setSustainPedal (false);
                }

                if (isPartOfOtherMessage (channel, d1, d2))
                    break;

                // Everything else reaches the controller map, 120, 121 and 123 included.
                if (d1 == kSustainPedalController)
                    voices.setSustainPedal (d2 >= 64);
                else
                    handleController (d1, d2, settings);
                break;

            default:
                break; // aftertouch, system messages
        }
    }

    // The events handed in together share one sample: whatever they did to the chord keys is
    // one change, so a legato change (note-offs and note-ons on one tick) keeps the notes the
    // two chords share sounding instead of passing through an empty chord.
    followChordSettings (settings);
    resolveChordChange();
}

// Keyboards send bank selects and RPN/NRPN data entry as controllers that the default map
// would take for parameter moves. Tracked per channel.
bool KeyRouter::isPartOfOtherMessage (int channel, int controller, int value) noexcept
{
    const auto c = (size_t) (channel - 1) & 15;
    const int before = lastController[c];
    lastController[c] = (std::uint8_t) controller;

    if (controller >= kFirstParameterNumber && controller <= kLastParameterNumber)
    {
        parameterNumberSelected[c] = value != 127; // 127: the null number, data entry ends
        return false;
    }

    if (controller == kResetAllControllers)
    {
        parameterNumberSelected[c] = false;
        return false;
    }

    if (controller == kBankSelectLsb)
        return before == kBankSelect;

    if (controller == kDataEntry || controller == kDataEntryLsb)
        return parameterNumberSelected[c];

    return false;
}

void KeyRouter::noteOn (int channel, int key, int velocity, EngineSettings& settings) noexcept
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

void KeyRouter::noteOff (int channel, int key, int velocity, const EngineSettings& settings) noexcept
{
    routeNote (channel, key, velocity, true, settings);
}

// A note-on takes its route by split key, or by channel with both halves answering when the
// two channel parameters are equal, and remembers what it started; its note-off ends that.
//
// A key struck again before its note-off is struck anew, not held twice: its first note-off
// ends it. The new strike waits for the end of its sample: a note-off of the same key on that
// sample (a sequencer's legato with the note-on written first) ends the earlier strike
// instead, and the key simply goes on.
//
// Notes that octave and transpose push off the keyboard (outside 0 to 127) are not played.
void KeyRouter::routeNote (int channel, int key, int velocity, bool isNoteOff, const EngineSettings& settings) noexcept
{
    if (channel < 1 || channel > 16)
        return; // system messages carry no notes

    const int index = (channel - 1) * 128 + (key & 127);
    auto& record = keyRecords[(size_t) index];

    if (isNoteOff)
    {
        if (record.struckAgain)
        {
            record.struckAgain = false;
            return;
        }

        if (record.melody)
        {
            voices.releaseNote (voices.melody(), record.melodyNote);
            record.melody = false;
        }

        if (record.chordHeld)
        {
            record.chordHeld = false;
            heldChordKeys.removeFirstMatchingValue (record.chordNote);
            chordChangePending = true;
        }
        return;
    }

    const int transpose = settings.transpose;
    const int melodyNote = key + 12 * settings.octaveHigh + transpose;
    const int chordNote = key + 12 * settings.octaveLow + transpose;
    const int chordVelocityNow = (int) ((float) velocity * settings.chordVolume);

    const bool melody = settings.splitActive ? key >= settings.splitNote : channel == settings.highChannel;
    const bool chord = settings.splitActive ? key < settings.splitNote : channel == settings.lowChannel;

    const bool melodyAgain = melody && record.melody && record.melodyNote == melodyNote;
    const bool chordAgain = chord && record.chordHeld && record.chordNote == chordNote;

    if ((melodyAgain || chordAgain) && (melodyAgain || ! melody) && (chordAgain || ! chord))
    {
        if (! record.struckAgain && struckAgainCount < kMaxStruckAgain)
        {
            record.struckAgain = true;
            record.againVelocity = (std::uint8_t) velocity;
            struckAgainKeys[struckAgainCount++] = (std::uint16_t) index;
        }

        if (chordAgain)
            chordVelocity = (std::uint8_t) chordVelocityNow;
        return;
    }

    if (melody)
    {
        // Struck again after the routing changed: the key's earlier note ends.
        if (record.melody)
        {
            voices.releaseNote (voices.melody(), record.melodyNote);
            record.melody = false;
        }

        if (isOnKeyboard (melodyNote))
        {
            if (! voices.retakeNote (voices.melody(), melodyNote))
                voices.startNote (voices.melody(), melodyNote, velocity);

            record.melodyNote = (std::int16_t) melodyNote;
            record.melody = true;
        }
    }

    if (chord)
    {
        if (record.chordHeld)
        {
            record.chordHeld = false;
            heldChordKeys.removeFirstMatchingValue (record.chordNote);
            chordChangePending = true;
        }

        if (isOnKeyboard (chordNote) && heldChordKeys.addSorted ((std::uint8_t) chordNote))
        {
            // (A flood of note-ons without note-offs fills the held keys: the extra keys are dropped.)
            record.chordNote = (std::uint8_t) chordNote;
            record.chordHeld = true;
            chordVelocity = (std::uint8_t) chordVelocityNow;
            chordChangePending = true;
            chordKeyPressed = true;
            pressedKeys.addSorted ((std::uint8_t) chordNote);
        }
    }
}

// The end of a sample's events: keys struck again sound anew, and the chord follows whatever
// the chord keys did, once.
void KeyRouter::resolveChordChange() noexcept
{
    bool restrike = false;

    for (int i = 0; i < struckAgainCount; ++i)
    {
        auto& record = keyRecords[struckAgainKeys[i]];

        if (! std::exchange (record.struckAgain, false))
            continue; // its note-off came on the same sample

        if (record.melody)
        {
            // The earlier voice fades quickly: startNote marks it.
            voices.releaseNote (voices.melody(), record.melodyNote);
            voices.startNote (voices.melody(), record.melodyNote, record.againVelocity);
        }

        if (record.chordHeld)
        {
            restrike = true;
            chordChangePending = true;
            chordKeyPressed = true;
        }
    }

    struckAgainCount = 0;

    const bool pressed = std::exchange (chordKeyPressed, false);
    const auto pressedNow = std::exchange (pressedKeys, {});

    if (! std::exchange (chordChangePending, false))
        return;

    if (chordHoldOn)
    {
        // On hold, keys lifted leave the chord as it is: only a key that goes down changes it.
        if (! pressed)
            return;

        if (heldChordKeys.isEmpty())
        {
            latchedKeys.clearQuick();
            for (const auto key : pressedNow)
                latchedKeys.addSorted (key);
        }
        else
        {
            latchedKeys = heldChordKeys;
        }
    }
    else if (heldChordKeys.isEmpty())
    {
        // The last key up ends the chord at once, and nothing waits any more.
        settleLeft = -1;
        settleRestrike = false;
        playChord (chordVelocity, restrike);
        return;
    }

    // The keys of one chord land a few milliseconds apart: the chord waits for them, from the
    // first, and the melody goes on meanwhile.
    if (settleSamples > 0)
    {
        if (settleLeft < 0)
            settleLeft = settleSamples;
        settleRestrike = settleRestrike || restrike;
        return;
    }

    playChord (chordVelocity, restrike);
}

void KeyRouter::playSettledChord() noexcept
{
    settleLeft = -1;
    playChord (chordVelocity, std::exchange (settleRestrike, false));
}

void KeyRouter::followChordSettings (const EngineSettings& settings) noexcept
{
    const int rate = std::max (voices.getSampleRate(), 0);
    const int settleMs = std::clamp (settings.chordSettleMs, 0, 1000);
    settleSamples = (int) (((long long) settleMs * rate + 500) / 1000);
    fingeringMode = fingeringOf (settings.fingering);

    // A chord waiting when the settle time is set to 0 (or the rate is unusable) plays now.
    if (settleLeft >= 0 && settleSamples == 0)
        playSettledChord();

    const bool wasOn = std::exchange (chordHoldOn, settings.chordHold);

    // Hold switched on: the chord that sounds is the one held.
    if (! wasOn && chordHoldOn)
        latchedKeys = heldChordKeys;

    // Hold switched off: the chord follows the keys that are down (none: it ends).
    if (wasOn && ! chordHoldOn && settleLeft < 0)
        playChord (chordVelocity);

    // Bypass: a chord that sounds with no key down ends.
    if (holdEndRequested.exchange (false, std::memory_order_acq_rel) && heldChordKeys.isEmpty() && chordNotes.count > 0)
    {
        latchedKeys.clearQuick();
        playChord (chordVelocity);
    }
}

void KeyRouter::playChord (int velocity, bool restrike) noexcept
{
    // The panel's buttons play the keys they hold, hold or not.
    const bool latched = chordHoldOn && panelChord.keyCount == 0 && ! panelChord.seventh;
    const auto& source = latched ? latchedKeys : heldChordKeys;
    const std::span<const std::uint8_t> keys { source.begin(), source.end() };
    ChordNotes chord;
    SoundingChord recognised;

    if (panelChord.seventh)
    {
        chord = chordFor (keys, panelChord.seventhRoot);
        recognised = { panelChord.seventhRoot % 12, ChordKind::seventh };
    }
    else
    {
        // The panel's buttons press their keys as the organ takes them, whatever the fingering.
        const auto choice = chordOfKeys (keys, panelChord.keyCount > 0 ? Fingering::asTheOrgan : fingeringMode);
        chord = choice.notes;
        recognised = choice.name;
    }

    if (velocity <= 0)
    {
        // A chord volume that rounds the velocity to 0 silences the chord half.
        for (const int note : chord.view())
            voices.releaseNote (voices.chord(), note);

        chord = {};
        recognised = {};
    }

    for (const int note : chordNotes.view())
        if (restrike || ! chord.contains (note))
            voices.releaseNote (voices.chord(), note);

    // Notes the chords share keep their voice and envelope; a note coming back takes its
    // releasing voice back: no hole at a chord change.
    bool onsets = false;

    for (const int note : chord.view())
    {
        if (restrike)
        {
            voices.startNote (voices.chord(), note, velocity); // marks the voice it replaces for a quick fade
        }
        else if (! isHeld (voices.chord(), note) && ! voices.retakeNote (voices.chord(), note))
        {
            voices.startNote (voices.chord(), note, velocity);
            onsets = true;
        }
    }

    // The new notes' recordings take a while to rise: the notes leaving (now or a moment ago)
    // fade no faster than that, so the old chord hands over to the new one.
    if (onsets)
        for (auto& voice : voices.chord())
            if (voice.active && voice.stage == EnvelopeStage::Release && ! voice.fastRelease)
                voice.changeover = true;

    chordNotes = chord;
    publishChord (recognised);
}

void KeyRouter::forgetHeldKeys() noexcept
{
    heldChordKeys.clearQuick();
    latchedKeys.clearQuick();
    pressedKeys.clearQuick();
    chordChangePending = false;
    chordKeyPressed = false;
    settleLeft = -1;
    settleRestrike = false;
    struckAgainCount = 0;
    std::fill (std::begin (keyRecords), std::end (keyRecords), KeyRecord {});
    panelChord = {};
    chordNotes = {};
    publishChord ({});
}

void KeyRouter::handleController (int controller, int value, EngineSettings& settings) noexcept
{
    if (parameterWriter != nullptr)
        parameterWriter->controllerMoved (controller, value, settings);
}

//==============================================================================
bool KeyRouter::pressPanelChord (int root, ChordKind kind) noexcept
{
    if (root < 0 || root > 11 || ! (kind == ChordKind::major || kind == ChordKind::minor || kind == ChordKind::seventh))
        return false;

    const unsigned write = panelWrite.load (std::memory_order_relaxed);

    if (write - panelRead.load (std::memory_order_acquire) >= (unsigned) kPanelRequestQueue)
        return false;

    panelRequests[write % kPanelRequestQueue] = (std::uint8_t) (((int) kind << 4) | root);
    panelWrite.store (write + 1, std::memory_order_release);
    return true;
}

bool KeyRouter::releasePanelChord() noexcept
{
    const unsigned write = panelWrite.load (std::memory_order_relaxed);

    if (write - panelRead.load (std::memory_order_acquire) >= (unsigned) kPanelRequestQueue)
        return false;

    panelRequests[write % kPanelRequestQueue] = panelRelease;
    panelWrite.store (write + 1, std::memory_order_release);
    return true;
}

SoundingChord KeyRouter::getSoundingChord() const noexcept
{
    const auto packed = soundingChord.load (std::memory_order_acquire);
    return { packed & 0xff, (ChordKind) (packed >> 8) };
}

void KeyRouter::publishChord (SoundingChord chord) noexcept
{
    soundingChord.store (packChord (chord), std::memory_order_release);
}

// The panel's requests, at the start of a render: a press is one or two chord keys, or the
// seventh, added as the lower keys would add them; its release takes away exactly those.
void KeyRouter::takePanelRequests (const EngineSettings& settings) noexcept
{
    const unsigned write = panelWrite.load (std::memory_order_acquire);
    unsigned read = panelRead.load (std::memory_order_relaxed);

    for (; read != write; ++read)
    {
        const auto request = panelRequests[read % kPanelRequestQueue];

        // Whatever the panel holds ends first: a press replaces the previous one.
        const auto held = panelChord;
        panelChord = {};

        for (int i = 0; i < held.keyCount; ++i)
            heldChordKeys.removeFirstMatchingValue (held.keys[i]);

        if (request == panelRelease)
        {
            if (held.keyCount > 0 || held.seventh)
                playChord (chordVelocity);
            continue;
        }

        const int root = request & 0x0f;
        const auto kind = (ChordKind) (request >> 4);
        const int note = kPanelChordBaseKey + root + 12 * settings.octaveLow + settings.transpose;
        const int velocity = (int) ((float) kPanelChordVelocity * settings.chordVolume);

        if (kind == ChordKind::seventh)
        {
            if (isOnKeyboard (note))
            {
                panelChord.seventh = true;
                panelChord.seventhRoot = (std::uint8_t) note;
            }
        }
        else
        {
            // Minor: a second key above the root, which only turns the chord minor.
            const int keys[2] = { note, note + 3 };
            const int wanted = kind == ChordKind::minor ? 2 : 1;

            for (int i = 0; i < wanted && isOnKeyboard (keys[i]) && heldChordKeys.addSorted ((std::uint8_t) keys[i]); ++i)
                panelChord.keys[panelChord.keyCount++] = (std::uint8_t) keys[i];
        }

        chordVelocity = (std::uint8_t) velocity;
        playChord (velocity);
    }

    panelRead.store (read, std::memory_order_release);
}
} // namespace cantoria
