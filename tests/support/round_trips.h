// Test bed: counts the X round trips of this test program. Every request that waits
// for the server's answer goes through Xlib's _XReply, which this interposes.
#pragma once

// Replies waited for since the program started, on any connection.
long round_trips();
