// Linux (glibc): pipe2 sets close-on-exec with the pipe; the spawn's own file action closes the
// rest in the child, so no descriptor another thread opens meanwhile can leak into it.
#include <fcntl.h>
#include <unistd.h>

#include "spawn_descriptors.h"

namespace tarvo {

bool makeCloseOnExecPipe(int ends[2]) {
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

bool closeOtherDescriptorsInChild(posix_spawn_file_actions_t* actions, short& /*flags*/) {
    return ::posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
}

}  // namespace tarvo
