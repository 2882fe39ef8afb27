#include "nfo/episode.hpp"
