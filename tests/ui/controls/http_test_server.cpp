// The foundation tests' loopback HTTP server, for the image control's fetches.
#include "tests/foundation/local_http_server.cpp"
