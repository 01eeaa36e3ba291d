#pragma once

namespace murlane::standalone
{
/** True when JUCE has a connection to an X display to show windows on. */
bool hasDisplay();
}
