/*
 * Finds the unit's drive by following the label link to its device and then scanning the mount
 * table for mounts of that device. A mount counts only if its device is removable and it holds
 * both required folders.
 */
#include "transfer/common/UnitDriveSearch.h"

#include <stdlib.h>

#include <fstream>

#include "common/UnitMaker.h"
#include "platform/FileSystem.h"
#include "transfer/common/MountInfo.h"

namespace {

std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which is freed after copying. A path that
    // does not resolve gives an empty string.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string out = real;
    ::free(real);
    return out;
}

bool HoldsFolder(const std::string& root, const std::string& folder) {
    return platform::IsDirectory(platform::ResolveCase(root + "/" + folder));
}

}  // namespace

bool IsRemovableDevice(const std::string& devices, const std::string& majorMinor) {
    const std::string device = RealPath(devices + "/" + majorMinor);
    if (device.empty()) return false;
    // A partition's disk is the folder above it.
    const std::string disk = platform::FileExists(device + "/partition") ? platform::DirName(device) : device;
    // "/usb" anywhere in the resolved device path counts as removable, as does a disk whose name
    // begins with "loop".
    if (device.find("/usb") != std::string::npos || platform::BaseName(disk).rfind("loop", 0) == 0) return true;
    std::ifstream removable(disk + "/removable");
    char flag = 0;
    // Only a first character of '1' in the disk's "removable" file counts. A missing file fails
    // the read.
    return removable.get(flag) && flag == '1';
}

std::string FindUnitDrive(const UnitDriveSources& sources) {
    const std::string labelled = RealPath(sources.labels + "/" + unitmaker::kDriveLabel);
    if (labelled.empty()) return std::string();
    for (const MountEntry& entry : ReadMountInfo(sources.mountInfo)) {
        // Mounts are compared by resolved device path, so a source given through another link
        // still matches the labelled device.
        if (RealPath(entry.source) != labelled || !IsRemovableDevice(sources.devices, entry.device)) continue;
        if (HoldsFolder(entry.mountPoint, unitmaker::kDriveFolder) && HoldsFolder(entry.mountPoint, ".System/AVTN")) {
            return entry.mountPoint;
        }
    }
    return std::string();
}
