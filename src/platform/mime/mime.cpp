#include "platform/mime/mime.hpp"
