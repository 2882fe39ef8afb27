#include "publisher/embedded/source.hpp"
