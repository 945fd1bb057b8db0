// Test bed: output warmtrace must print byte for byte, shared by the in-process
// and the end-to-end tests.
#pragma once

// The self-test's nine lines (its time field is 0 on every line).
inline constexpr const char* selftest_expected_output =
    "warmtrace: tracking mock-cpu (mock data)\n"
    "t=  0s   48.0 C  \u2585\n"
    "t=  0s   55.4 C  \u2581\u2588\n"
    "t=  0s   53.8 C  \u2581\u2588\u2586\n"
    "t=  0s   52.2 C  \u2581\u2588\u2586\u2585\n"
    "t=  0s   50.6 C  \u2581\u2588\u2586\u2585\u2583\n"
    "t=  0s   56.0 C  \u2581\u2587\u2586\u2585\u2583\u2588\n"
    "samples: 6  min 48.0  max 56.0  avg 52.7 C\n"
    "selftest: ok (6 mock samples graphed)\n";
