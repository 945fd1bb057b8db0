// The self-test: six synthetic readings through the console format.
#pragma once
#include <string>
#include <vector>

#include "monitor/sampling.h"

// The nine lines the self-test prints, without their newlines.
std::vector<std::string> selftest_lines();

// Ends an active run silently (its samples stay), prints the lines and returns the
// state text "selftest: PASS"; nothing else of the run changes.
RunChange run_selftest(MonitorState& state);
