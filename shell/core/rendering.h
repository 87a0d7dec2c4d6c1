// How the web views draw and which web processes they share, chosen from what the platform
// can tell about the display before the first view is made.
#pragma once

namespace tarvo {

// What the adapter reports about the display.
struct DisplayFacts {
    // No GPU renders here: the system would draw web content in software (no render device, or
    // software rendering forced), as in many virtual machines and remote desktops.
    bool softwareRendering = false;
    // A compositor composites the windows (always on Wayland; on X11 only with a compositing
    // window manager).
    bool composited = true;
};

struct RenderingPlan {
    // The web engine's GPU buffer-sharing renderer, its accelerated path. Where the GPU is
    // emulated in software it costs memory and start-up time and renders nothing faster.
    bool gpuBufferRenderer = true;
    // The engine's accelerated compositing of page layers. Drawn by the CPU it holds a second
    // copy of every layer, for nothing.
    bool acceleratedCompositing = true;
    // The engine finds the GPU's device by opening a GL display in the shell's own process.
    // Where no GPU renders, that only loads the software GL stack there (some 20 MiB of
    // private memory, most of it the driver's compiler) to learn that there is no device.
    bool gpuDeviceLookup = true;
    // Later windows share the web process of an open one instead of starting their own.
    bool sharedWebProcess = true;
    // The first window's web process starts at launch, beside the service, instead of at the
    // first load: it takes longer to start than the service does.
    bool startWebProcessEarly = true;
    // A new view stays unmapped until its first load has committed a document. A view
    // drawn earlier, in a web process that is already running and with the accelerated
    // path off, has its first paint wait for that process while the process waits for the
    // shell's answer about the load: the engine breaks that off only after half a second.
    bool revealViewAtCommit = false;
    // After a menu closes over a view, the view is drawn again: without a compositor the
    // GPU renderer leaves the menu's area black until the page itself repaints.
    bool redrawAfterMenus = false;
    bool operator==(const RenderingPlan&) const = default;
};

RenderingPlan planRendering(const DisplayFacts& facts);

// Whether the toolkit sets up GL as it opens the display (before anything else is known of
// it). The shell's own widgets draw nothing with GL; only the engine's GPU renderer draws
// through the toolkit's GL. Where no GPU renders, that set-up only loads the software GL
// stack into the shell's process (some 20 MiB, most of it the driver's compiler).
bool toolkitGl(bool softwareRendering);

}  // namespace tarvo
