// (tests of the tab are added here)
#include "window_test_support.h"
