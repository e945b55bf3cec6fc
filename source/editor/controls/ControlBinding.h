#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace cantoria
{
// Which control edits which parameter. Each panel names its own pairs once, in forEachBinding,
// beside the code that ties them together; the controller-learn menu and the tests take them
// from there, so that a control added to a panel reaches them with no second list to keep.
using BindingVisitor = std::function<void (juce::Component& control, juce::RangedAudioParameter& parameter)>;
} // namespace cantoria
