#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The maker's logo and a caption naming the site; clicking opens it in the browser.
class MyLink : public juce::HyperlinkButton
{
public:
    MyLink();

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<juce::Drawable> logo2x;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLink)
};
