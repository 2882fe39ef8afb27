#include "page/parser.hpp"
