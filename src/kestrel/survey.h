// A whole survey in one run: kestrel --survey MANIFEST runs the batch
// session of every star of its manifest, each in its own directory, each
// band file read once for the lines of all the stars (a chunk of stars at
// a time when their lines would take more than --memory). Every star's
// table and options are checked before any file is touched; a star
// refused is named and left out, the others run. A star whose report ends
// with its summary line is done and is skipped; one that failed is named
// again and left as it is, unless --redo-failed. One JSON object a star
// and the survey's summary go to standard output (and to --report FILE).
#pragma once

namespace kestrel::front {

// Runs the survey and ends the run: status 2 when it could not run, 1
// when some star failed, 3 when some lines were left out, 0 otherwise.
[[noreturn]] void run_survey(int argc, char** argv);

}  // namespace kestrel::front
