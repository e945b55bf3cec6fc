// The standalone app: the framework's own standalone application, except that its settings
// file is checked by our bounded reader before the framework's parser reads it, and that its
// own windows (the file dialog, the audio settings) set the letters their typeface lacks in
// the system's fonts that have them.

#include "editor/looks/SystemFontLook.h"
#include "plugin/state/StateFile.h"
#include "standalone/StandaloneSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// The framework's window with the options menu's state items of our own; its other items are
// the framework's.
class CantoriaWindow : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

private:
    enum Item
    {
        audioSettingsItem = 1, // the framework's numbers, for handleMenuResult
        saveItem,
        loadItem,
        resetItem
    };

    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu m;
        m.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
        m.addSeparator();
        m.addItem (saveItem, TRANS ("Save current state..."));
        m.addItem (loadItem, TRANS ("Load a saved state..."));
        m.addSeparator();
        m.addItem (resetItem, TRANS ("Reset to default state"));

        juce::Component::SafePointer<CantoriaWindow> self (this);
        m.showMenuAsync (juce::PopupMenu::Options(), [self] (int item)
                         {
                             if (self == nullptr || item == 0)
                                 return;
                             if (item == saveItem || item == loadItem)
                                 self->chooseStateFile (item == saveItem);
                             else
                                 self->handleMenuResult (item);
                         });
    }

    void chooseStateFile (bool save)
    {
        auto& holder = *pluginHolder;
        holder.stateFileChooser = std::make_unique<juce::FileChooser> (save ? TRANS ("Save current state") : TRANS ("Load a saved state"),
                                                                      holder.getLastFile(),
                                                                      juce::StandalonePluginHolder::getFilePatterns ({}));
        const auto flags = save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting
                                : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

        juce::Component::SafePointer<CantoriaWindow> self (this);
        holder.stateFileChooser->launchAsync (flags, [self, save] (const juce::FileChooser& chooser)
                                              {
                                                  const auto file = chooser.getResult();
                                                  if (self == nullptr || file == juce::File())
                                                      return;

                                                  auto& h = *self->pluginHolder;
                                                  h.setLastFile (chooser);
                                                  const auto done = save ? cantoria::saveStateFile (file, *h.processor)
                                                                         : cantoria::loadStateFile (file, *h.processor);
                                                  if (done.failed())
                                                      juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                                              save ? TRANS ("Error whilst saving")
                                                                                                   : TRANS ("Error whilst loading"),
                                                                                              done.getErrorMessage());
                                              });
    }
};

class CantoriaStandaloneApp : public juce::JUCEApplication
{
public:
    CantoriaStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #else
        options.folderName = "";
       #endif

        settingsUsable = cantoria::prepareStandaloneSettings (options.getDefaultFile());
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
       #ifdef JucePlugin_PreferredChannelConfigurations
        juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
        const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelList (channels, juce::numElementsInArray (channels));
       #else
        const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelList;
       #endif

        // Fonts already made took the framework's look; they are made again with ours.
        juce::LookAndFeel::setDefaultLookAndFeel (&systemFontLook);
        juce::Typeface::clearTypefaceCache();

        // A settings file that could neither be used nor moved aside is not read at all.
        mainWindow = std::make_unique<CantoriaWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settingsUsable ? appProperties.getUserSettings() : nullptr,
            false, juce::String(), nullptr, channelList);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    cantoria::SystemFontLook systemFontLook;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    bool settingsUsable = true;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new CantoriaStandaloneApp();
}
