#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The brand header: the company logo at the left and a title centred over the whole width.
    It never takes mouse clicks, so whatever lies below it (e.g. a button over the logo) gets them.
*/
class OstrandBrandHeader : public juce::Component
{
public:
    /** A null logo means the embedded company logo. */
    explicit OstrandBrandHeader (const juce::String& title, const juce::Image& logo = {});
    ~OstrandBrandHeader() override;

    void paint (juce::Graphics&) override;

    /** Where the logo is drawn, in the header's coordinates: 0.55 of its height, its own aspect
        ratio, 18 in from the left and centred vertically. Empty at (0, 0) when there is no logo.
    */
    juce::Rectangle<float> getLogoBounds() const;

    /** The embedded logo, decoded once per process; a null image if it can't be decoded. */
    static juce::Image getCanonicalLogoImage();

    juce::Image logo;
    juce::String title;

private:
    juce::Image imageToDraw() const;

    JUCE_DECLARE_NON_COPYABLE (OstrandBrandHeader)
};
