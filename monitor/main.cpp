// warmtrace: live CPU temperature from sysfs in one X11 window.
#include "monitor/app.h"

int main(int argc, char** argv) { return run_warmtrace(argc, argv); }
