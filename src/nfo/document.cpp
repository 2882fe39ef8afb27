#include "nfo/document.hpp"
