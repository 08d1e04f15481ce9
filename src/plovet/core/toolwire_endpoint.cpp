#include "plovet/core/toolwire_endpoint.hpp"

// Implementation follows.
