#include "fakes/fake_daemon.hpp"

// Implementation follows.
