// A run that writes a job's DAT and CTL files, or an NEH file, holds an
// exclusive lock on each for as long as it writes it (fcntl record locks,
// which Linux also takes over NFS), so two runs into one job or one NEH
// file never write records over each other: the second waits until the
// first has finished. The first free record is found only once the lock is
// held. A lock ends when the run closes the file, or any other descriptor
// of the same file, so a locked file is opened once per run.
#pragma once

#include <string>
#include <string_view>

#include "common/random_file.h"
#include "common/tool_frame.h"

namespace survey {

// Takes the lock on `file` (the typed name `name`). While another run holds
// it, prints one line naming the file and the other run's process id and
// waits. In a terminal, Esc gives up: error stop 55, with nothing written.
// In stream mode no key is read while it waits (the keys are the answers
// to the questions), so only Ctrl-C ends the wait.
void lock_for_writing(Tool& tool, RandomFile& file, std::string_view name);

// The line shown while a run waits for another's lock on the file shown as
// `shown` ("SITE.NEH is in use by process 4242: waiting for it"); `holder`
// 0 when the lock does not say who holds it.
std::string lock_waiting_line(std::string_view shown, long holder, bool esc_gives_up);

}  // namespace survey
