#include "platform/retry/retry.hpp"
