#include "rendering.h"

namespace tarvo {

RenderingPlan planRendering(const DisplayFacts& facts) {
    RenderingPlan plan;
    // One web process for every window wherever the shell runs: a further window then costs
    // a page, not a process (what ending that process costs is the controller's to mend).
    plan.sharedWebProcess = true;
    plan.startWebProcessEarly = true;
    // Software rendering gains nothing from the GPU path; a real GPU keeps the engine's own.
    plan.gpuBufferRenderer = !facts.softwareRendering;
    plan.acceleratedCompositing = !facts.softwareRendering;
    plan.gpuDeviceLookup = !facts.softwareRendering;
    plan.revealViewAtCommit =
        plan.sharedWebProcess && !(plan.gpuBufferRenderer && plan.acceleratedCompositing);
    plan.redrawAfterMenus = plan.gpuBufferRenderer && !facts.composited;
    return plan;
}

bool toolkitGl(bool softwareRendering) {
    return !softwareRendering;
}

}  // namespace tarvo
