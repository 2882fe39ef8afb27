#include "application/core/flags.hpp"
