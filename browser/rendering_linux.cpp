// What Linux shows of the GPU without loading a GL driver: the DRI render nodes, the kernel driver behind each (from
// sysfs), and Mesa's own switches to software.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/system_calls.h"

namespace {

// The name of the kernel driver behind /dev/dri/<node>, e.g. "i915", "amdgpu", "vgem"; empty when sysfs says none.
std::string NodeDriver(const char* node) {
    const std::string link = std::string("/sys/class/drm/") + node + "/device/driver";
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

// Mesa draws in software when told so, whatever the hardware: LIBGL_ALWAYS_SOFTWARE set to anything but "0" or
// "false", or a software Gallium driver named.
bool SoftwareAsked() {
    const char* always = getenv("LIBGL_ALWAYS_SOFTWARE");
    if (always && *always && std::strcmp(always, "0") != 0 && std::strcmp(always, "false") != 0) return true;
    const char* gallium = getenv("GALLIUM_DRIVER");
    return gallium && (std::strcmp(gallium, "llvmpipe") == 0 || std::strcmp(gallium, "softpipe") == 0 ||
                       std::strcmp(gallium, "swrast") == 0);
}

}  // namespace

GpuFindings FindGpu() {
    GpuFindings found;
    found.probed = true;
    found.softwareAsked = SoftwareAsked();
    DIR* dri = opendir("/dev/dri");
    if (!dri) return found;
    while (const dirent* entry = readdir(dri)) {
        if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
        ++found.renderNodes;
        // vgem is a render node with no GPU behind it (a buffer sharer for software renderers).
        if (NodeDriver(entry->d_name) == "vgem") ++found.softwareRenderNodes;
    }
    closedir(dri);
    return found;
}
