#include "common/tool_main.h"
#include "rawread/forlundi.h"

int main() { return survey::tool_main("FORLUNDI", survey::run_forlundi); }
