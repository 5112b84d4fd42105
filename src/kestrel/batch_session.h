// The batch session: kestrel --lines TABLE, the lines of a table of
// measured lines put into a deck with no prompt shown. The table and the
// options are checked whole before any file is touched; the lines are
// looked up together, one read of each band file; a line not found is
// left out of the deck and of the saved line file and told on standard
// error; the session of the lines found is then run by the session engine,
// as the same answers typed would run it.
#pragma once

namespace kestrel::deck {

// True when the command line asks for a batch session: --lines first.
bool batch_asked(int argc, char** argv);

// Runs the batch session and ends the run: status 0 when every line was
// found, 3 when some were left out, 2 for a table or an option refused
// (nothing touched), a report's number as ever.
[[noreturn]] void run_batch_session(int argc, char** argv);

}  // namespace kestrel::deck
