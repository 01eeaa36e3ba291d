#pragma once

// One gain for a whole batch (--album): the files keep their levels relative
// to each other, as the segments of an episode should.
//
// Every file is first rendered to measure what the chain makes of it (on all
// jobs at once, nothing written); the gain that brings all of them, taken as
// one programme, to the target is then searched as for one file: each step
// renders every file through the delivery stage into its output's temporary
// file, and the loudness of all that was written, taken together, decides
// the next step. Each output is limited on its own. The outputs appear when
// the search is done. A named target's figure is the stereo one unless every
// file is mono.

#include "BatchJob.h"
#include "BatchRendering.h"
#include "ParallelJobs.h"
#include "RunReporting.h"

#include <vector>

namespace murlane::render
{

/** Renders the jobs with one gain; marks those that failed or missed the target. */
void renderAlbum (std::vector<BatchJob>& jobs, const BatchSettings& settings, ParallelJobs& parallel, RunReporting& reporting);

} // namespace murlane::render
