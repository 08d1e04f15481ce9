#include "plovet/core/toolwire_frame.hpp"

// Implementation follows.
