// Writes pictures of the whole editor, for every built-in colour scheme at scales 0.7, 1 and 2.5 with the
// advanced panel open and closed, so the layout can be looked at without a host:
//   wump_editor_snapshots [output folder]     (default: editor-snapshots/ in the build folder)
//   wump_editor_snapshots -h | --help         prints this use and writes nothing
#include "editor/GainAudioProcessorEditor.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/Scheme.h"
#include "support/ManualAnimationClock.h"
#include "support/MessageWaits.h"
#include "support/TemporaryAppData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <iostream>

namespace
{
// The pictures are the same on every run: time is a clock of the program's own, which moves only here, and the
// editor's tick runs only when this steps it, a frame's worth of that clock at a time.
void settle(GainAudioProcessorEditor& editor, ManualAnimationClock& clock)
{
    editor.stopTimer(); // a paint after a panel step starts it again
    for (int i = 0; i < 40 && editor.isAdvancedAnimating(); ++i)
        editor.stepAdvancedAnimation(0.05f);
    // Whatever was posted (the attachments' updates) arrives; then a second of ticks, so the preset's glides and
    // the dial's smoothing have landed, the quarter second after a resize is over and the cached layers are in
    // use, and every hover or press animation a control may have started has ended.
    messages::flushPosted();
    for (int tick = 0; tick < 63; ++tick)
    {
        clock.advance(16);
        editor.timerCallback();
        messages::flushPosted();
    }
    editor.stopTimer();
    // A new size's grain texture is made in idle slices; a picture shows the editor once they are done.
    editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    editor.getPainter().advanceNoise(std::numeric_limits<int>::max());
}

void printUsage(std::ostream& out)
{
    out << "usage: wump_editor_snapshots [output folder]\n"
           "  Writes PNGs of the whole editor for every built-in colour scheme at scales 0.7, 1 and 2.5, with the\n"
           "  advanced panel open and closed, into the folder (default: editor-snapshots/ in the build folder).\n"
           "  -h, --help   print this and write nothing\n";
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}
} // namespace

int main(int argc, char** argv)
{
    // Anything that looks like an option is one: help, or a mistake; neither may become a folder of pictures.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-'))
    {
        const bool help = argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0);
        if (!help)
            std::cerr << "wump_editor_snapshots: unexpected argument " << argv[argc == 2 ? 1 : 2] << "\n";
        printUsage(help ? std::cout : std::cerr);
        return help ? 0 : 2;
    }

    // Rendering needs no screen, and a picture must not depend on one: never connect to an X server (a display name
    // without a colon cannot be parsed, so none is tried).
    setenv("DISPLAY", "none", 1);
    juce::ScopedJuceInitialiser_GUI juceInit;
    ManualAnimationClock clock;
    // Our own preference and preset folders: the user's are never read or written.
    TemporaryAppData folders;

    const juce::File outDir(argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
                                     : juce::File(WUMP_SNAPSHOT_DIR));
    outDir.createDirectory();

    int written = 0;
    GainAudioProcessor processor;
    const int schemes = std::min(6, getNumSchemes());
    for (int s = 0; s < schemes; ++s)
    {
        for (const bool open : {true, false})
        {
            GainAudioProcessorEditor editor(processor);
            editor.applyColourScheme(s);
            editor.setAdvancedOpen(open);
            settle(editor, clock);
            for (const float scale : {0.7f, 1.0f, 2.5f})
            {
                editor.applyEditorScale(scale);
                settle(editor, clock);
                const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
                const auto name = "editor-" + getScheme(s).name.toLowerCase() + "-" + juce::String(scale, 1) + "-" +
                                  (open ? "open" : "closed") + ".png";
                const auto file = outDir.getChildFile(name);
                if (!writePng(image, file))
                {
                    std::cerr << "could not write " << file.getFullPathName() << "\n";
                    return 1;
                }
                ++written;
            }
        }
    }
    std::cout << "wrote " << written << " pictures to " << outDir.getFullPathName() << "\n";
    return 0;
}
