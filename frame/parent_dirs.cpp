// Creating the directories that lead to an output file.
#include "frame/parent_dirs.h"

#include <sys/stat.h>

void make_parent_dirs(const std::string& path) {
    const std::string::size_type last = path.rfind('/');
    if (last == std::string::npos || last == 0) return;
    const std::string dir = path.substr(0, last);
    std::string prefix;
    auto make_prefix = [&] {
        if (!prefix.empty() && prefix != ".") mkdir(prefix.c_str(), 0777);
    };
    for (char c : dir) {
        if (c == '/') {
            // Runs before the slash is added, so "logs/2024" makes logs here and logs/2024 after
            // the loop; a leading '/' finds the prefix empty and makes nothing.
            make_prefix();
            prefix += '/';
        } else {
            prefix += c;
        }
    }
    make_prefix();
}
