#pragma once

// One input of a batch (--out-dir or --measure): its names and how it went.

#include "RunReporting.h"
#include "tools/render/common/FilePath.h"

#include <juce_core/juce_core.h>

#include <string>

namespace murlane::render
{

struct BatchJob
{
    std::string name;   // as given on the command line or in the list
    juce::String shown; // the name in messages
    FilePath input, output;
    std::string softwareTag; // with --skip-done: the output's record (see DoneRecord.h)
    bool failed = false;
    bool done = false; // finished by an earlier run (--skip-done): left as it is
    bool missedTarget = false;
    double audioSeconds = 0.0;

    /** How the job is named in what is told about it (rendered: with its output). */
    FileNames names (bool rendered) const
    {
        FileNames result;
        result.input = name;
        result.line = shown;
        result.inputPrefix = result.outputPrefix = shown + ": ";

        if (rendered)
            result.output = output.bytes();

        return result;
    }
};

} // namespace murlane::render
