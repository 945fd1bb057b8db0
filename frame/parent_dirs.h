// Creating the directories that lead to an output file (the event log; the screenshot
// writer makes its own as it resolves the path, link by link).
#pragma once
#include <string>

// Creates every directory named before the last '/' of path, one level at a time
// ("logs/2024/run.csv" makes logs, then logs/2024; "./out/a.csv" makes ./out only;
// a leading '/' stays in the prefix). Failures are ignored: the directory usually
// exists already, and opening the file reports anything real. Mode 0777 before the umask.
void make_parent_dirs(const std::string& path);
