/*
 * Walks the map list line by line and collects library paths in a set, so a library mapped in
 * several segments counts once.
 */
#pragma once
// The number of shared libraries this process has mapped now, from /proc/self/maps.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

inline int MappedSharedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        // Skips the padding and takes the rest, spaces included; anonymous mappings leave the path
        // empty.
        std::getline(fields >> std::ws, path);
        auto slash = path.rfind('/');
        // Only the file name is tested: "libc.so.6" matches by ".so.", "libx.so" by its ending.
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!path.empty() && path[0] == '/' && (name.ends_with(".so") || name.find(".so.") != std::string::npos))
            files.insert(path);
    }
    return static_cast<int>(files.size());
}
