// The views of the window's run against their rebuild from monitor_state: what tests of
// runs in process check after every step.
#pragma once

// The views kept up step by step (the graph's series, labels and emphasis, the range and
// the view, the list's columns, rows, colours and place, the status and bottom lines)
// equal their rebuild from the state (refresh_views), and the rebuild
// is the presentation of the state: the graph holds each sensor's readings in its colour;
// a run of every sensor has a row per sensor in that colour, its selection picking the
// sensor the graph emphasizes and the status line names; any other run, its samples'
// rows, on the first row without --follow. Leaves the views rebuilt.
void expect_views_equal_a_rebuild();
