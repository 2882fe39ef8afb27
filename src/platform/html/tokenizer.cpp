#include "platform/html/tokenizer.hpp"
