// (being written)
#include "agreement_options.h"
