#include "platform/cache/cache.hpp"
