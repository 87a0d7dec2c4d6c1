/*
 * Builds the launch description and judges the service's first output.
 */
#include "service.h"

namespace tarvo {

bool isReadyLine(std::string_view firstChunk) {
    return firstChunk == "ready\n";
}

ServiceLaunch serviceLaunch(const std::string& interpreter, const std::string& script,
                            const std::string& dataFolder) {
    // The interpreter appears twice: as the path to spawn and as argv[0].
    return {
        interpreter,
        {interpreter, "-I", "-B", "-S", "-u", script},
        {"HOME=" + dataFolder, servicePath, serviceLanguage},
        dataFolder,
    };
}

}  // namespace tarvo
