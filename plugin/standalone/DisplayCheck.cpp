// JUCE's X11 window system is declared only with the X headers, which bring
// macros of their own: this file is the only one that includes them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/standalone/DisplayCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace murlane::standalone
{
bool hasDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}
}
