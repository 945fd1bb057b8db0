// The self-test: six synthetic readings through the console format.
#pragma once
#include <string>
#include <vector>

#include "monitor/sampling.h"

// The nine lines the self-test prints, without their newlines, temperatures in unit.
std::vector<std::string> selftest_lines(TemperatureUnit unit = TemperatureUnit::celsius);

// Ends an active run silently (its samples stay), prints the lines (in the state's unit) and returns the
// state text "selftest: PASS"; nothing else of the run changes.
RunChange run_selftest(MonitorState& state);
