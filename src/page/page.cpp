#include "page/page.hpp"
