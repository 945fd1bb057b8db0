// The views of the window's run against their rebuild from monitor_state: what tests of
// runs in process check after every step.
#pragma once

// The views kept up step by step (the graph's series and labels, the range and the view,
// the rows and the selection, the status and bottom lines) equal their rebuild from the
// state (refresh_views), and the rebuild is the presentation of the state: the graph
// holds each sensor's readings in its colour. Leaves the views rebuilt.
void expect_views_equal_a_rebuild();
