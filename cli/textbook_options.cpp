// (being written)
#include "textbook_options.h"
