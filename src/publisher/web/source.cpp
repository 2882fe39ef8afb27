#include "publisher/web/source.hpp"
