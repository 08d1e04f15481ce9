#include "plovet/core/toolwire.hpp"

// Implementation follows.
