#include "common/tool_main.h"
#include "convert/sulvane.h"

int main() { return survey::tool_main("SULVANE", survey::run_sulvane); }
