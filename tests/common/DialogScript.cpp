#include "DialogScript.h"
