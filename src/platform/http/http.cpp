#include "platform/http/http.hpp"
