#include "plovet/core/toolwire_connect.hpp"

// Implementation follows.
