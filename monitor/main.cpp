// warmtrace: live CPU temperature from sysfs in one X11 window.
#include "frame/standard_streams.h"
#include "monitor/app.h"

int main(int argc, char** argv) {
    guard_standard_streams();
    queue_standard_output("warmtrace");
    return finish_standard_output(run_warmtrace(argc, argv));
}
