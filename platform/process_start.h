// What every program of the suite does first, before it opens anything:
// - a standard descriptor (0, 1 or 2) that was closed when the program was
//   started (`forlundi <&-`) is opened on /dev/null, so that no file the
//   program opens later takes its number and is read as the keyboard or
//   written as the screen: a closed input reads as an empty one (error 62
//   at the first key), a closed output takes the screen's text and drops it;
// - SIGPIPE is ignored, so that a write to a pipe whose reader has gone (a
//   printer pipe, a screen piped into a pager that quit) fails with EPIPE
//   and takes the program's own error path instead of ending it silently.
// Programs the menu shell starts get every signal at its default action
// again (see process.h).
#pragma once

namespace survey {

void prepare_process_start();

}  // namespace survey
