#include "platform/flags/flag_set.hpp"
