// The self-test: six synthetic readings through the console format.
#pragma once
#include <string>
#include <vector>

// The nine lines the self-test prints, without their newlines.
std::vector<std::string> selftest_lines();

// Stops a live run silently, prints the lines, shows "selftest: PASS" and redraws.
void run_selftest();
