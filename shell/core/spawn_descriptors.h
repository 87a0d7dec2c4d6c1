// The two steps of starting the service whose calls differ from one POSIX system to another:
// a pipe that is close-on-exec from the moment it exists, and keeping every descriptor of the
// shell above the standard three out of the child. Each system has its own file
// (spawn_descriptors-linux.cpp); the rest of the careful spawn is the same everywhere.
#pragma once

#include <spawn.h>

namespace tarvo {

// Both ends close-on-exec, set atomically where the system can. False when there is no pipe.
bool makeCloseOnExecPipe(int ends[2]);

// Adds to the spawn's file actions, or to its flags, what closes every descriptor above 2 in
// the child. False when that cannot be arranged: then the service must not be started.
bool closeOtherDescriptorsInChild(posix_spawn_file_actions_t* actions, short& flags);

}  // namespace tarvo
